#pragma once
// What the application information query reports to its owner (the apps controller): the
// packages whose store data arrived with an answer, or the code of a failed query. Called on the
// HTTP request's own thread; implementers copy what they keep.

#include <string>
#include <vector>

namespace kesto::services {

class IFetchWebAppsCallback {
public:
    virtual ~IFetchWebAppsCallback() = default;
    // The listed packages (named as the app list holds them) whose store data was recorded.
    virtual void OnUpgradeInfoReceived(std::vector<std::string> packages) = 0;
    // -1 failure, another HTTP status or an unreadable answer; 1 cancelled; 2 paused.
    virtual void OnUpgradeInfoFailed(int error) = 0;
};

}  // namespace kesto::services
