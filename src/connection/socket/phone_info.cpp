/*
 * Decodes the phone's information replies and passes the results to a storage callback and the
 * main window. Process picks the decoder by whether the meta is empty, and each reply fills a
 * fresh PhoneInfoResponse. The SD card paths are kept apart, in process-wide strings that outlive
 * the response and are guarded by their own mutex. A reply that fails to decode raises JsonError,
 * which Process logs, and the callback is not called.
 */
#include "connection/socket/phone_info.h"

#include <mutex>

#include "connection/bus/window_messages.h"
#include "connection/socket/link_json.h"
#include "connection/socket/link_text.h"
#include "connection/socket/request_command.h"
#include "foundation/log.h"

namespace kesto::connection {

namespace {

// Guards both strings below. The getters return copies made under the lock, so callers never hold
// a reference to text that a later reply replaces.
std::mutex g_sdMutex;
std::string g_sdRoot;
std::string g_sdExt;

// The replies reach the processor in the ANSI code page, as the JSON reader wants them.
JsonObject ParseReply(const std::string& ansiContent) { return JsonObject::Parse(ansiContent); }

int ToInt(long long value) { return static_cast<int>(value); }

// Starts from zeroed figures, so an absent storage or member does not keep old values. A member
// that is present but not a number throws and ends the decoding of the whole reply.
void ReadFigures(const JsonObject& object, StorageFigures& figures) {
    figures = {};
    if (object.Empty()) return;
    if (object.Has("block_count")) figures.blockCount = ToInt(object.Number("block_count"));
    if (object.Has("block_size")) figures.blockSize = ToInt(object.Number("block_size"));
    if (object.Has("available_blocks")) figures.availableBlocks = ToInt(object.Number("available_blocks"));
}

}  // namespace

std::string PhoneSdRoot() {
    std::lock_guard<std::mutex> guard(g_sdMutex);
    return g_sdRoot;
}

std::string PhoneSdExt() {
    std::lock_guard<std::mutex> guard(g_sdMutex);
    return g_sdExt;
}

void SetPhoneSdPaths(const std::string& root, const std::string& ext) {
    std::lock_guard<std::mutex> guard(g_sdMutex);
    g_sdRoot = root;
    g_sdExt = ext;
}

void PhoneInfoResponse::DecodePhoneInfo(const std::string& content) {
    const JsonObject reply = ParseReply(content);
    const JsonObject countsObject = reply.Object("counts");
    // With a "counts" object present, every count is replaced and a missing one becomes 0:
    // {"picsC":12} gives 12 pictures and 0 for the rest. Without the object, or with an empty one,
    // the counts stay as they are.
    if (!countsObject.Empty()) {
        const PhoneItemCounts before = counts;
        counts.contacts = ToInt(countsObject.NumberOrZero("contactC"));
        counts.messages = ToInt(countsObject.NumberOrZero("smsC"));
        counts.music = ToInt(countsObject.NumberOrZero("audioC"));
        counts.videos = ToInt(countsObject.NumberOrZero("videoC"));
        counts.pictures = ToInt(countsObject.NumberOrZero("picsC"));
        counts.apps = ToInt(countsObject.NumberOrZero("appsC"));
        counts.books = ToInt(countsObject.NumberOrZero("ebookC"));
        CompareCounts(before, counts);
    }
    const JsonObject info = reply.Object("phone_info");
    if (info.Empty()) return;
    // Unlike the counts, a missing property keeps its current value, while one of the wrong type
    // throws. Fields read before the throw stay changed.
    auto text = [&](const char* key, std::string& field) {
        if (info.Has(key)) field = info.Text(key);
    };
    auto number = [&](const char* key, int& field) {
        if (info.Has(key)) field = ToInt(info.Number(key));
    };
    text("imei", properties.imei);
    text("network_operator", properties.networkOperator);
    text("phone_serialNo", properties.serialNo);
    text("network_type", properties.networkType);
    text("phone_model", properties.phoneModel);
    text("cpu", properties.cpu);
    number("resolution_x", properties.resolutionX);
    number("resolution_y", properties.resolutionY);
    text("os_version", properties.osVersion);
    text("kernel_version", properties.kernelVersion);
    number("ram", properties.ram);
}

// Posts one message per changed count, in table order, with the page as its parameter. Contacts,
// messages and apps are not in the table, so their changes post nothing.
void PhoneInfoResponse::CompareCounts(const PhoneItemCounts& before, const PhoneItemCounts& after) {
    const struct {
        int PhoneItemCounts::*field;
        int32_t page;
    } order[] = {{&PhoneItemCounts::pictures, PAGE_PICTURES},
                 {&PhoneItemCounts::music, PAGE_MUSIC},
                 {&PhoneItemCounts::videos, PAGE_VIDEOS},
                 {&PhoneItemCounts::books, PAGE_BOOKS}};
    for (const auto& entry : order) {
        if (before.*entry.field != after.*entry.field)
            PostToMainWindow(ASYNC_UM_MEDIA_COUNT_CHANGED, entry.page, 0);
    }
}

void PhoneInfoResponse::Decode(const std::string& content) {
    KLOG_DEBUG("get phone's storage info : %zu bytes", content.size());
    const JsonObject reply = ParseReply(content);
    const JsonObject internal = reply.Object("internal_storage");
    const JsonObject external = reply.Object("external_storage");
    const JsonObject sd = reply.Object("external_sd_storage");
    // Missing members read as "", so a storage reply without them clears the paths stored earlier.
    SetPhoneSdPaths(reply.TextOrEmpty("sd_root"), reply.TextOrEmpty("sd_ext"));
    properties.deviceIp = reply.TextOrEmpty("device_ip");
    ReadFigures(internal, internalStorage);
    ReadFigures(external, externalStorage);
    ReadFigures(sd, sdStorage);
    // Comes after all the reads, so a reply that throws on the way does not announce itself as
    // ready.
    PostToMainWindow(ASYNC_UM_PHONE_INFO_READY, 0, 0);
}

// These four numbers are what the dispatcher matches against a packet; a reply that differs in one
// of them does not reach Process.
PhoneInfoProcessor::PhoneInfoProcessor(IDeviceStorageUpdater* callback)
    : ICommandProcessor(kCmdPhoneInfo, 0x20, kMimeText, kRequestVersion), callback_(callback) {}

// A filled meta marks device details and counts, an empty one the storage figures. Decoding runs
// without the lock, which is taken just for the callback.
void PhoneInfoProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                                 const std::string& content) {
    PhoneInfoResponse response;
    try {
        if (!meta.empty()) {
            response.DecodePhoneInfo(content);
            std::lock_guard<std::mutex> guard(callbackLock_);
            if (callback_) callback_->UpdatePhoneInfo(response);
        } else {
            response.Decode(content);
            std::lock_guard<std::mutex> guard(callbackLock_);
            if (callback_) callback_->UpdateStorageInfo(response);
        }
    } catch (const JsonError& e) {
        KLOG_ERROR("dropped a phone information reply that is not valid: %s", e.what());
    }
}

// Waits for a running callback to finish, and later replies find null and skip the call, so the
// callback object may be destroyed once this returns. The callback must not call Detach itself, as
// it already runs under this lock.
void PhoneInfoProcessor::Detach() {
    std::lock_guard<std::mutex> guard(callbackLock_);
    callback_ = nullptr;
}

}  // namespace kesto::connection
