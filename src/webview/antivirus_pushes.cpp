/*
 * Builds each push from the inside out: the app or list first, then a data object that starts with
 * the progress, then the envelope with the status in front. Push() writes the finished tree as
 * compact text; StatusPush() builds its own envelope because it has no data. The order of the
 * assignments is the order of the members in the text, so moving a line changes the JSON.
 */
#include "webview/antivirus_pushes.h"

#include "foundation/json/writer.h"

namespace kesto::webview {
namespace {

json::Object AppObject(const VirusScanItem& item) {
    json::Object app;
    app["package"] = json::String(item.package);
    app["name"] = json::String(item.name);
    app["pic"] = json::String(item.pic);
    return app;
}

std::string Push(int status, json::Object data) {
    json::Object push;
    push["status"] = json::Number(status);
    push["data"] = std::move(data);
    return json::Writer::CompactText(push);
}

json::Object DataWithProgress(float progress) {
    json::Object data;
    data["progress"] = json::Number(static_cast<double>(progress));
    return data;
}

}  // namespace

std::string ScannedAppPush(const VirusScanItem& item, float progress, int result) {
    json::Object app = AppObject(item);
    app["result"] = json::Number(result);
    json::Object data = DataWithProgress(progress);
    data["app"] = std::move(app);
    return Push(kPushOneItem, std::move(data));
}

std::string VirusItemPush(int status, const std::string& package, float progress, int result) {
    json::Object virus;
    virus["package"] = json::String(package);
    virus["result"] = json::Number(result);
    json::Object data = DataWithProgress(progress);
    data["virus"] = std::move(virus);
    return Push(status, std::move(data));
}

std::string ScanFailedPush(const VirusScanItem& item, float progress) {
    json::Object virus = AppObject(item);
    virus["result"] = json::Number(kResultInfected);
    json::Object data = DataWithProgress(progress);
    data["virus"] = std::move(virus);
    return Push(kPushNetFailure, std::move(data));
}

std::string ScanEndPush(const std::vector<VirusScanItem>& infected, float progress) {
    json::Array list;
    for (const VirusScanItem& item : infected) list.Insert(AppObject(item));
    json::Object data = DataWithProgress(progress);
    data["total"] = json::Number(static_cast<double>(infected.size()));
    data["virus"] = std::move(list);
    // A progress of -1 gives status 3 and 0.5 gives 2; a scan that found nothing still ends with
    // total 0 and an empty list.
    return Push(progress < 0 ? kPushNotStarted : kPushRunEnded, std::move(data));
}

std::string RemovalEndPush(std::size_t removed, float progress) {
    json::Object data = DataWithProgress(progress);
    data["kill"] = json::Number(static_cast<double>(removed));
    // Status 2 even when progress is -1, so only the progress tells a removal that was cut off
    // from one that ran through.
    return Push(kPushRunEnded, std::move(data));
}

std::string StatusPush(int status) {
    json::Object push;
    push["status"] = json::Number(status);
    return json::Writer::CompactText(push);
}

}  // namespace kesto::webview
