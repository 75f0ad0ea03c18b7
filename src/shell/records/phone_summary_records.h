#pragma once
// The records the phone summary page keeps and hands between its threads and the comments dialog:
// the recommended app ("the one"), a cell of the recommended-app grid, the fetch thread's reply
// (19151), an advert of the advert strips and the strips' interface. Copies keep every field.

#include <cstdint>
#include <string>

#include "foundation/json/elements.h"

namespace kesto::shell {

// The one recommended app, from the operation server's reply.
struct TheOneAppInfo {
    std::string appId;        // "app_id"
    std::string deviceId;     // "device_id"
    std::string packageName;  // "package"
    std::string appName;      // "app_name"
    int32_t versionCode = 0;  // "vcode" (a number)
    std::string versionName;  // "vname"
    std::string iconUrl;      // "app_icon_url"
    std::string url;          // "url"
    int32_t size = 0;         // "app_size" in bytes; the install button needs more than 0
    int32_t installState = 0; // 0 nothing under way, 1 installing, 2 installed, 3 downloading
};

// One cell of the recommended-app grid, from the recommend-list reply.
struct RecommendAppInfo {
    std::string appId;        // "app_id"
    std::string deviceId;     // "device_id"
    std::string appName;      // "app_name"
    std::string iconFile;     // the downloaded icon, or "default_app_icon.png"
    std::string detailUrl;    // "app_detail_url"
    int32_t size = 0;         // "app_size" in bytes
    std::string packageName;  // "package"
    int32_t versionCode = 0;  // "vcode" (a decimal text here; 0 when empty)
    std::string versionName;  // "vname"
    int32_t installState = 0;
};

inline constexpr const char* kDefaultAppIcon = "default_app_icon.png";

// What the "the one" fetch thread posts to the main window (19151, owned): the server's reply and
// the downloaded icon's path (or kDefaultAppIcon).
struct TheOneAppReply {
    std::string reply;
    std::string iconFile;
};

// The names the summary page's recommendation code knows the same records by.
using RecommandOneInfo = TheOneAppInfo;
using RecommandAppInfo = RecommendAppInfo;
using TheOneAppPayload = TheOneAppReply;

// One advert of the advert strips.
struct WebAdvInfo {
    std::string picture;  // the item's background image
    std::string target;   // opened when the item is clicked
    std::string extra;    // kept, not shown
    int32_t type = 0;     // 2 game tab, 3 music tab, any other the software tab
};

// The web tab key an advert's address opens in: "game", "music" or "software".
const char* AdvertTabKey(int32_t type);

// The advert strips' operations.
class IWebAdv {
public:
    virtual ~IWebAdv() = default;
    virtual void AddAdv(const WebAdvInfo& advert) = 0;
    virtual void ScrollStep() = 0;
    virtual void SetItemSize(int width, int height) = 0;
    virtual void SetScrollStep(int pixels) = 0;
    virtual void SetPauseTicks(int steps) = 0;
    virtual int GetAdvCount() const = 0;
    virtual void RemoveAllAdvs() = 0;
};

// The records from one entry of a reply; a missing member or one of another kind throws
// json::Exception. The install state starts at 0; the icon file stays for the caller.
TheOneAppInfo TheOneAppFromJson(const json::Object& entry);
RecommendAppInfo RecommendAppFromJson(const json::Object& entry);

}  // namespace kesto::shell
