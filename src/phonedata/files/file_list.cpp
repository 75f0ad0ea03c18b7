/*
 * Decodes the phone's replies about files, pictures, videos and songs into lists for a page, or
 * into window messages. Process builds a fresh response for each packet and lets HandleReply
 * choose the decoder by subcmd; the Boolean it returns decides whether the page receives the
 * response. The decoders append to their lists, and a reply that throws while being read is
 * dropped as a whole. The processor's lock is held from decoding to the last call to the page.
 */
#include "phonedata/files/file_list.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "foundation/json/elements.h"
#include "foundation/json/number_cast.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contact_json.h"

namespace kesto::phonedata {

namespace {

constexpr const char* kNone = "{\"result\":\"none\"}";

std::string Str(json::Object& o, const char* k) { return o[k].AsString().Value(); }
double Num(json::Object& o, const char* k) { return o[k].AsNumber().Value(); }
bool Bool(json::Object& o, const char* k) { return o[k].AsBoolean().Value(); }

// Changes only the letters A to Z and works on a copy, so sorting ignores their case while the
// names keep it.
std::string LowerAscii(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The sort is stable, so names that differ only in case, such as "A.txt" and "a.txt", stay in the
// order the phone sent them.
template <typename T>
void SortByName(std::vector<std::unique_ptr<T>>& list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return LowerAscii(a->name) < LowerAscii(b->name); });
}

void Post(IFileListUpdater* callback, uint32_t message, int32_t wParam) {
    if (callback) callback->PostWindowMessage(message, wParam, 0);
}

}  // namespace

// Part seconds are cut off: 65999 ms gives " 1:05". Hours are not split off, so 3600000 ms gives
// "60:00".
std::string MusicDuration(int64_t milliseconds) {
    const long long seconds = milliseconds / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%2lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

CFileListResponse::CFileListResponse(const CFileListResponse& other) { *this = other; }

// A deep copy: even the shared entries of the date groups are created anew, so changing one
// response leaves the other alone. The self check comes first because clearing the lists would
// otherwise empty the source.
CFileListResponse& CFileListResponse::operator=(const CFileListResponse& other) {
    if (this == &other) return *this;
    files.clear();
    for (const auto& f : other.files) files.push_back(std::make_unique<PhoneFileInfo>(*f));
    dateGroups.clear();
    for (const auto& [date, group] : other.dateGroups) {
        MediaDateGroup copy{group.date, {}};
        for (const auto& f : group.files) copy.files.push_back(std::make_shared<PhoneFileInfo>(*f));
        dateGroups.emplace(date, std::move(copy));
    }
    songs.clear();
    for (const auto& s : other.songs) songs.push_back(std::make_unique<MusicFileInfo>(*s));
    subcmd = other.subcmd;
    count = other.count;
    return *this;
}

// Appends to `files` without clearing it, so a second call on one object adds to the list and
// sorts old and new entries together.
void CFileListResponse::Decode(const std::string& content) {
    if (content == kNone) return;
    json::Array array = ParseJsonArray(content);
    for (auto& element : Elements(array)) {
        json::Object& o = element.AsObject();
        auto f = std::make_unique<PhoneFileInfo>();
        f->name = Str(o, "name");
        f->path = Str(o, "path");
        f->lastModified = Num(o, "lastModified");
        // The key differs by list: "file_mime_type" here, "mimeType" in the date groups and
        // "mime_type" for songs.
        f->mimeType = Str(o, "file_mime_type");
        f->size = Num(o, "size");
        f->isDir = Bool(o, "dir");
        files.push_back(std::move(f));
    }
    SortByName(files);
}

// Only picture entries are asked for "isPhoto" and "dir"; video entries keep both at false. The
// map orders the groups by their date text, while the files of a group stay in the order they
// came.
void CFileListResponse::DecodeDateGroups(const std::string& content, bool pictures) {
    if (content == kNone) return;
    json::Array array = ParseJsonArray(content);
    for (auto& element : Elements(array)) {
        const json::Object& o = element.AsConstObject();
        const std::string date = o["date"].AsConstString().Value();
        json::Array group = o["group"].AsConstArray();
        MediaDateGroup& target = dateGroups[date];  // a second group of the same date is merged
        target.date = date;
        for (auto& item : Elements(group)) {
            json::Object& g = item.AsObject();
            auto f = std::make_shared<PhoneFileInfo>();
            f->name = Str(g, "name");
            f->path = Str(g, "path");
            if (pictures) f->isPhoto = Bool(g, "isPhoto");
            f->lastModified = Num(g, "lastModified");
            f->mimeType = Str(g, "mimeType");
            f->size = Num(g, "size");
            if (pictures) f->isDir = Bool(g, "dir");
            target.files.push_back(std::move(f));
        }
    }
}

void CFileListResponse::DecodePictureList(const std::string& content) { DecodeDateGroups(content, true); }
void CFileListResponse::DecodeVideoList(const std::string& content) { DecodeDateGroups(content, false); }

void CFileListResponse::DecodeMusicList(const std::string& content) {
    if (content == kNone) return;
    json::Array array = ParseJsonArray(content);
    for (auto& element : Elements(array)) {
        json::Object& o = element.AsObject();
        auto s = std::make_unique<MusicFileInfo>();
        s->name = Str(o, "name");
        const auto duration = json::ToInteger<int64_t>(Num(o, "duration"));
        s->artist = Str(o, "artist");
        s->album = Str(o, "album");
        s->mimeType = Str(o, "mime_type");
        s->size = Num(o, "size");
        s->path = Str(o, "path");
        // A duration that does not fit an integer costs only this song, whereas a field that
        // throws above loses the whole list.
        if (!duration) {
            KLOG_ERROR("song %s left out: its duration is out of range", kesto::AnsiToUtf8(s->name).c_str());
            continue;
        }
        s->duration = MusicDuration(*duration);
        songs.push_back(std::move(s));
    }
    SortByName(songs);
}

// Takes only meta such as "paste_end:failed"; anything else returns false and is not handed on. A
// failed paste posts its message and then still requests the phone's info and decodes the content,
// so the page gets a response either way.
bool CFileListResponse::HandlePasteReply(const std::string& meta, const std::string& content,
                                         IFileListUpdater* callback, kesto::connection::DeviceConnectionManager* link) {
    const size_t colon = meta.find(':');
    if (colon == std::string::npos || colon + 1 == meta.size()) return false;
    if (meta.substr(0, colon) != "paste_end") return false;
    if (meta.substr(colon + 1) == "failed") Post(callback, WM_FILE_MANAGER_EVENT, FILE_PASTE_FAILED);
    kesto::connection::CCapGetPhoneInfoCommand info;
    (link ? *link : kesto::connection::DeviceConnectionManager::getInstance()).ExecuteCommand(&info, "default");
    Decode(content);
    return true;
}

// subcmd is stored first so that the receiver can tell which list was filled. For the media lists,
// meta is either "end", which becomes messages and is not handed on, or a number kept in `count`.
bool CFileListResponse::HandleReply(int32_t sub, int32_t, int32_t, const std::string& meta, const std::string& content,
                                    IFileListUpdater* callback, kesto::connection::DeviceConnectionManager* link) {
    subcmd = sub;
    switch (sub) {
    case 0x20:
        if (content.find("failed") != std::string::npos) {
            Post(callback, WM_FILE_MANAGER_EVENT, FILE_NEW_FOLDER_FAILED);
            return false;
        }
        Decode(content);
        return true;
    case 0x30:
    case 0x201:
    case 0x202:
        if (content == "failed") Post(callback, WM_FILE_MANAGER_EVENT, FILE_DELETE_FAILED);
        return true;
    case 0x60:
        if (meta == "end") {
            Post(callback, WM_PICTURE_EVENT, ASYNC_UM_PICTURE_LIST_END);
            return false;
        }
        count = std::atoi(meta.c_str());
        DecodePictureList(content);
        return true;
    case 0x70:
    case 0x200:
        if (meta == "end") {
            Post(callback, ASYNC_UM_MUSIC_LIST_END, WM_MUSIC_EVENT);
            Post(callback, ASYNC_UM_MUSIC_LIST_END, WM_MUSIC_CENTER_EVENT);
            return false;
        }
        count = std::atoi(meta.c_str());
        DecodeMusicList(content);
        return true;
    case 0x80:
        if (meta == "end") {
            Post(callback, ASYNC_UM_VIDEO_LIST_END, WM_VIDEO_EVENT);
            return false;
        }
        count = std::atoi(meta.c_str());
        DecodeVideoList(content);
        return true;
    case 0x110: return true;
    case 0x140: return HandlePasteReply(meta, content, callback, link);
    case 0x190:
        if (content == "success") Post(callback, WM_MUSIC_CENTER_EVENT, MUSIC_RINGTONE_SET);
        return true;
    // Subcmds without a case of their own, 0x50 among them, are read as a plain file list.
    default: Decode(content); return true;
    }
}

void CFileListProcessor::Detach() {
    std::lock_guard<std::mutex> guard(lock_);
    callback_ = nullptr;
}

// The page is called with lock_ held, so it must not call Detach from inside such a call on the
// same thread.
void CFileListProcessor::Process(int32_t, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                                 const std::string& content) {
    std::lock_guard<std::mutex> guard(lock_);
    CFileListResponse response;
    bool handOn = false;
    try {
        handOn = response.HandleReply(subcmd, mimetype, version, meta, content, callback_, link_);
    } catch (const std::exception&) {
        // A list that is not the expected JSON is dropped.
        KLOG_ERROR("a file list reply could not be read (subcmd %d)", subcmd);
        handOn = false;
    }
    // Posted before the list is handed on, and even when the list could not be read. The message
    // owns a copy of meta, because meta itself ends with this call.
    if (subcmd == 0x50 && callback_)
        callback_->PostWindowMessage(WM_FILE_MANAGER_EVENT, FILE_LIST_META, std::make_unique<std::string>(meta));
    if (callback_ && handOn) callback_->OnFileListResponse(response);
}

}  // namespace kesto::phonedata
