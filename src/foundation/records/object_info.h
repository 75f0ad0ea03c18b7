#pragma once

// The polymorphic root of the program's records that are handled through a pointer to the root.
class ObjectInfo {
public:
    virtual ~ObjectInfo();
};
