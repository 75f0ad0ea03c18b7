/*
 * Answers file manager requests from one flat map of full paths, in which folders are entries like
 * files and nesting exists just in the paths. Hook picks the handler by subcommand; handlers
 * change entries_ under mutex_, and ListJson builds each listing afresh from the map. AddParents,
 * RemoveLocked and CopyLocked expect the caller to hold mutex_, while ListJson and Take lock it
 * themselves and so must be called without it. A requested failure is used up before the handler
 * changes an entry.
 */
#include "phonesim/files/file_tree_phone.h"

#include <cstdio>
#include <sstream>

#include "connection/socket/link_json.h"
#include "foundation/json/elements.h"
#include "foundation/json/reader.h"
#include "phonesim/link/commands.h"

namespace kesto::phonesim {

namespace {

// A fixed date for folders and undated files keeps listings the same from run to run.
constexpr double kTreeTime = 1399939200000.0;  // 2014-05-13
constexpr const char* kEmptyList = "{\"result\":\"none\"}";

// "/a/b" gives "/a"; "/a", "/" and text without a slash give "/", so climbing by repeated calls
// ends at the root.
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

std::string Name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The root already ends in a slash, so a plain join would give "//name".
std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::vector<std::string> PathArray(const std::string& text) {
    std::vector<std::string> paths;
    json::Array array;
    try {
        std::istringstream in(text);
        json::Reader::ReadArray(array, in);
    } catch (const json::Exception&) {
        // Unreadable text counts as no paths: a delete then removes nothing and still answers
        // "success".
        return paths;
    }
    for (auto it = array.Begin(); it != array.End(); ++it) paths.push_back(it->AsConstString().Value());
    return paths;
}

LinkPacket Reply(int subcmd, std::string meta, std::string content) {
    return LinkPacket{kFiles, subcmd, 1, 1, std::move(meta), std::move(content)};
}

}  // namespace

FileTreePhone::FileTreePhone() = default;

void FileTreePhone::Set(bool& flag) {
    std::lock_guard<std::mutex> guard(mutex_);
    flag = true;
}

bool FileTreePhone::Take(bool& flag) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Reading and clearing in one step under the lock lets a single request fail, even when two
    // arrive together.
    return std::exchange(flag, false);
}

LinkServer::RequestHook FileTreePhone::Hook(LinkServer::RequestHook next) {
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        const LinkPacket& p = received.packet;
        if (p.cmd == kFiles) {
            switch (p.subcmd) {
                case 0x50: return List(p);
                case 0x20: return NewFolder(p);
                case 0x30: return Delete(p);
                case 0x140: return Paste(p);
                default: break;
            }
        }
        // Other commands, and file subcommands without a case above such as the 0x100 restore, go
        // on to the next hook.
        return next ? next(received) : std::nullopt;
    };
}

void FileTreePhone::AddParents(const std::string& path) {
    // "/a/b/c.txt" enters "/a/b" and then "/a"; the root is not stored. Existing folders get the
    // fixed date again.
    for (std::string folder = Parent(path); folder != "/"; folder = Parent(folder)) {
        TreeEntry& entry = entries_[folder];
        entry.folder = true;
        entry.modified = kTreeTime;
    }
}

void FileTreePhone::AddFile(const std::string& path, uint64_t size, std::string mimeType, double modified) {
    std::lock_guard<std::mutex> guard(mutex_);
    AddParents(path);
    // An entry already at this path is replaced. A date of 0 or below means none was given.
    entries_[path] = TreeEntry{false, size, modified > 0 ? modified : kTreeTime, std::move(mimeType)};
}

bool FileTreePhone::Remove(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Looked up before the removal, under the same lock, because afterwards nothing tells whether
    // the path was there.
    const bool had = entries_.count(path) > 0;
    RemoveLocked(path);
    return had;
}

std::optional<TreeEntry> FileTreePhone::Entry(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto it = entries_.find(path);
    if (it == entries_.end()) return std::nullopt;
    // A copy is returned, so the caller can use it without the lock while the tree changes.
    return it->second;
}

void FileTreePhone::AddFolder(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    AddParents(path);
    entries_[path] = TreeEntry{true, 0, kTreeTime, ""};
}

void FileTreePhone::AddManyFiles(const std::string& folder, int count) {
    std::lock_guard<std::mutex> guard(mutex_);
    // "x" is not stored; it makes `folder` itself a parent, so AddParents enters it along with the
    // folders above.
    AddParents(Join(folder, "x"));
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%05d.txt", i);
        // Size and date differ by file: number 3 is "file00003.txt" with 1027 bytes, 3 ms after
        // the first. The padded numbers keep the map's order numeric up to 99999.
        entries_[Join(folder, name)] = TreeEntry{false, static_cast<uint64_t>(1024 + i), kTreeTime + i, "text/plain"};
    }
}

bool FileTreePhone::Exists(const std::string& path) const {
    std::lock_guard<std::mutex> guard(mutex_);
    return entries_.count(path) > 0;
}

std::string FileTreePhone::ListJson(const std::string& folder) const {
    std::lock_guard<std::mutex> guard(mutex_);
    std::string json = "[";
    for (const auto& [path, entry] : entries_) {
        // Just direct children are listed, but finding them walks the whole map, so the cost grows
        // with the tree and not with the folder. The comparison is exact: "/a/" does not find what
        // lies in "/a".
        if (Parent(path) != folder) continue;
        // More than the opening bracket means an item was already written.
        if (json.size() > 1) json += ',';
        connection::JsonObjectWriter item;
        item.Add("name", Name(path)).Add("path", path).Add("lastModified", static_cast<long long>(entry.modified));
        item.Add("file_mime_type", entry.mimeType).Add("size", static_cast<long long>(entry.size));
        item.AddRaw("dir", entry.folder ? "true" : "false");
        json += item.Text();
    }
    return json.size() == 1 ? kEmptyList : json + "]";
}

std::vector<LinkPacket> FileTreePhone::List(const LinkPacket& request) {
    return {Reply(0x50, request.content, ListJson(request.content))};
}

std::vector<LinkPacket> FileTreePhone::NewFolder(const LinkPacket& request) {
    if (Take(failNewFolder_)) return {Reply(0x20, request.meta, "failed")};
    {
        std::lock_guard<std::mutex> guard(mutex_);
        std::string path = Join(request.meta, "新建文件夹");
        // The search and the insert share one lock, so two requests at once cannot pick the same
        // name.
        for (int n = 2; entries_.count(path); ++n) path = Join(request.meta, "新建文件夹(" + std::to_string(n) + ")");
        // This also enters the folder of the request when the tree did not have it yet.
        AddParents(path);
        entries_[path] = TreeEntry{true, 0, kTreeTime, ""};
    }
    // The block above has ended because ListJson locks mutex_ again, and std::mutex must not be
    // locked twice by one thread.
    return {Reply(0x20, request.meta, ListJson(request.meta))};
}

void FileTreePhone::RemoveLocked(const std::string& path) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        // The added slash limits the match to real descendants: removing "/a" takes "/a/x" but
        // leaves "/ab".
        const bool below = it->first == path || it->first.rfind(path + "/", 0) == 0;
        it = below ? entries_.erase(it) : std::next(it);
    }
}

std::vector<LinkPacket> FileTreePhone::Delete(const LinkPacket& request) {
    if (Take(failDelete_)) return {Reply(0x30, request.meta, "failed")};
    // One lock spans all paths, so a listing shows the tree before or after the whole delete, not
    // in between.
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::string& path : PathArray(request.content)) RemoveLocked(path);
    return {Reply(0x30, request.meta, "success")};
}

void FileTreePhone::CopyLocked(const std::string& from, const std::string& toFolder, bool move) {
    // Copies are gathered apart, since adding to entries_ during the walk could make it meet its
    // own copies when a folder is pasted into itself.
    std::map<std::string, TreeEntry> copies;
    const std::string base = Parent(from);
    // What follows the parent is kept: "/a/b/x.txt" from "/a/b" loses the 3 characters "/a/" and
    // becomes "/c/b/x.txt" in "/c". Below the root just the single slash is cut.
    for (const auto& [path, entry] : entries_)
        if (path == from || path.rfind(from + "/", 0) == 0) copies[Join(toFolder, path.substr(base == "/" ? 1 : base.size() + 1))] = entry;
    // Old paths go before new ones are inserted, or a cut pasted into its own folder would erase
    // the result. The insert leaves an entry already at a new path as it is.
    if (move) RemoveLocked(from);
    entries_.insert(copies.begin(), copies.end());
}

std::vector<LinkPacket> FileTreePhone::Paste(const LinkPacket& request) {
    const size_t colon = request.meta.find(':');
    const std::string mode = request.meta.substr(0, colon), target = request.meta.substr(colon + 1);
    if (Take(failPaste_)) return {Reply(0x140, "paste_end:failed", kEmptyList)};
    const std::vector<std::string> paths = PathArray(request.content);
    std::vector<LinkPacket> replies;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        for (size_t i = 0; i < paths.size(); ++i) {
            if (entries_.count(paths[i])) CopyLocked(paths[i], target, mode == "cut");
            // Three paths report 33, 66 and 100. A path the tree lacks is not copied but still
            // counts, and with no paths the loop, and so the division, does not run.
            replies.push_back(Reply(0x140, "paste_progress:" + std::to_string((i + 1) * 100 / paths.size()), ""));
        }
    }
    replies.push_back(Reply(0x140, "paste_end:success", ListJson(target)));
    return replies;
}

}  // namespace kesto::phonesim
