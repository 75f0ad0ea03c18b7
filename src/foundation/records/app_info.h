#pragma once
// One application package with its installed and offered versions. Texts are narrow "ANSI" text.

#include <cstdint>
#include <string>

#include "foundation/records/object_info.h"

class AppInfo : public ObjectInfo {
public:
    ~AppInfo() override;

    std::string packageName;
    std::int32_t versionCode = 0;       // version on the phone
    std::int32_t offerVersionCode = 0;  // version offered by the store or the upgrade list
    std::string versionName;
    std::string offerVersionName;
    std::int32_t systemApp = 0;  // 1 for a system package
    std::string uid;             // passed on from a one-key install link
    std::string fw;
    std::string channelId;
};
