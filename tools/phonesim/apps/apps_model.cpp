/*
 * Keeps the installed apps in a map by package name and turns them into replies and pushes on the
 * link. Requests come in through Hook, which lets Handle pick the matching reply and passes on
 * what Handle does not know. The push methods change the map first and then send, so a list
 * requested after the event already agrees with it. Methods that touch the map take the lock
 * themselves; AppJson takes none, so it can be called with the lock held.
 */
#include "phonesim/apps/apps_model.h"

#include <Poco/JSON/Object.h>

#include <sstream>

namespace kesto::phonesim {

namespace {

// Names separated by "," (information requests) or ":" (icon batches).
std::vector<std::string> SplitNames(const std::string& packages) {
    std::vector<std::string> names;
    std::string name;
    // The added "," flushes the last name; empty pieces are dropped, so "a,,b:c" gives a, b and c.
    for (char ch : packages + ",") {
        if (ch == ',' || ch == ':') {
            if (!name.empty()) names.push_back(name);
            name.clear();
        } else {
            name += ch;
        }
    }
    return names;
}

}  // namespace

void AppsModel::Install(const SimApp& app) {
    std::lock_guard lock(mutex_);
    apps_[app.package] = app;
}

bool AppsModel::Remove(const std::string& package) {
    std::lock_guard lock(mutex_);
    return apps_.erase(package) != 0;
}

std::vector<SimApp> AppsModel::Apps() const {
    std::lock_guard lock(mutex_);
    std::vector<SimApp> apps;
    for (const auto& [name, app] : apps_) apps.push_back(app);
    return apps;
}

std::string AppsModel::AppJson(const SimApp& app, bool withMd5) {
    Poco::JSON::Object object;
    object.set("pn", app.package);
    object.set("sy", app.system ? 1 : 0);
    object.set("vn", app.versionName);
    object.set("vc", app.versionCode);
    object.set("la", app.label);
    object.set("so", app.location);
    object.set("si", app.size);
    object.set("lm", app.modified);
    if (withMd5) object.set("md5", app.md5);
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

std::string AppsModel::AppListJson(bool withMd5) const {
    std::lock_guard lock(mutex_);
    std::string json = "[";
    for (const auto& [name, app] : apps_) {
        if (json.size() > 1) json += ",";
        json += AppJson(app, withMd5);
    }
    return json + "]";
}

std::string AppsModel::AppInfoJson(const std::string& packages) const {
    std::lock_guard lock(mutex_);
    std::string json = "[";
    // Objects follow the order of the request, not of the map; a name given twice is reported
    // twice and an unknown one is skipped.
    for (const std::string& name : SplitNames(packages)) {
        auto found = apps_.find(name);
        if (found == apps_.end()) continue;
        if (json.size() > 1) json += ",";
        json += AppJson(found->second, false);
    }
    return json + "]";
}

LinkPacket AppsModel::IconReply(const std::string& packages) const {
    std::lock_guard lock(mutex_);
    LinkPacket reply{0x50, 0x90, 0x1000, 1, "", ""};
    for (const std::string& name : SplitNames(packages)) {
        auto found = apps_.find(name);
        // An app without an icon is left out of both meta and content, since the lengths in meta
        // are all that separates the joined PNGs. Icons of 3 and 5 bytes for a and b give
        // "a:3|b:5" and 8 bytes of content, with b starting at offset 3.
        if (found == apps_.end() || found->second.icon.empty()) continue;
        if (!reply.meta.empty()) reply.meta += "|";
        reply.meta += name + ":" + std::to_string(found->second.icon.size());
        reply.content += found->second.icon;
    }
    return reply;
}

std::optional<std::vector<LinkPacket>> AppsModel::Handle(const ReceivedPacket& received) const {
    const LinkPacket& packet = received.packet;
    if (packet.cmd == 0x100 && packet.subcmd == 0x1) {
        return std::vector<LinkPacket>{{0x100, 0x1, 1, 1, "", AppListJson()}};
    }
    if (packet.cmd == 0x100 && packet.subcmd == 0x50) {
        return std::vector<LinkPacket>{{0x100, 0x50, 1, 1, "", AppListJson(true)}};
    }
    if (packet.cmd == 0x100 && packet.subcmd == 0x60) {
        return std::vector<LinkPacket>{{0x100, 0x60, 1, 1, "", AppInfoJson(packet.meta)}};
    }
    // Icon names arrive in the content, whereas the information request above carries its names in
    // meta.
    if (packet.cmd == 0x50 && packet.subcmd == 0x90)
        return std::vector<LinkPacket>{IconReply(packet.content)};
    return std::nullopt;
}

LinkServer::RequestHook AppsModel::Hook(LinkServer::RequestHook next) const {
    // The hook keeps a pointer to this model, so the model must outlive it.
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        if (auto replies = Handle(received)) return replies;
        return next ? next(received) : std::nullopt;
    };
}

bool AppsModel::PushInstalled(LinkServer& server, const SimApp& app) {
    Install(app);
    return server.SendOnChannel("apps_channel", LinkPacket{0x100, 0x70, 1, 1, "", AppJson(app, true)});
}

bool AppsModel::PushRemoved(LinkServer& server, const std::string& package) {
    // The removal is sent even when the package was not in the model; the returned value tells
    // only of the sending.
    Remove(package);
    return server.SendOnChannel("apps_channel", LinkPacket{0x100, 0x90, 1, 1, "", package});
}

}  // namespace kesto::phonesim
