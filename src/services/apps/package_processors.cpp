/*
 * Turns the phone's application replies into task records and icon files, then hands the result to
 * the attached handler. For the JSON replies, Process decodes into a response object of its own,
 * reads the handler pointer and calls it if it is not null, so a detached processor still decodes
 * but delivers nothing. Parse errors end inside the Decode methods: the list keeps the records it
 * had, while a pushed addition yields none. Icon replies take another path: the meta text cuts the
 * raw content into files, and the reply ends by asking for the next batch.
 */
#include "services/apps/package_processors.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "connection/adb/adb_device.h"
#include "foundation/folders/app_folders.h"
#include "foundation/json/members.h"
#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "foundation/pinyin/pinyin.h"
#include "foundation/text/text_convert.h"
#include "platform/os/encoding.h"
#include "services/apps/package_name.h"

namespace kesto::services {

namespace {

using json::IntegerMember;
using json::Member;
using json::NumberMember;
using json::StringMember;

// One app record from an element of the list or a package-added object; nothing when its version
// code or size does not fit its field.
std::unique_ptr<DownloadTaskInfo> DecodeApp(const json::Object& object, bool versionNameRequired) {
    auto app = std::make_shared<AppInfo>();
    auto record = std::make_unique<DownloadTaskInfo>();
    app->packageName = StringMember(object, "pn");
    // Throwing here ends the whole decode, so later list elements are lost too. A number that does
    // not fit its field, checked further down, costs just the one record.
    if (!IsValidPackageName(app->packageName)) throw json::Exception("invalid package name");
    app->systemApp = NumberMember(object, "sy") > 0 ? 1 : 0;
    // A pushed addition must carry "vn": with the flag set, the member is read even when absent
    // and counts as missing. A list element may omit it and gets the placeholder below.
    if (versionNameRequired || object.Find("vn") != object.End()) {
        app->versionName = Utf8ToAnsi(StringMember(object, "vn"));
    } else {
        app->versionName = UnicodeToAnsi(L"未知");
    }
    const auto versionCode = IntegerMember<int32_t>(object, "vc");
    record->title = Utf8ToUnicode(StringMember(object, "la"));
    record->phoneLocation = StringMember(object, "so");
    const auto size = IntegerMember<int64_t>(object, "si");
    record->modifiedTime = NumberMember(object, "lm");
    // A "vc" of 3000000000, for example, exceeds int32_t, so the app is logged and left out.
    // Callers must expect the null pointer.
    if (!versionCode || !size) {
        KLOG_ERROR("application %s left out: version code or size out of range", app->packageName.c_str());
        return nullptr;
    }
    app->versionCode = *versionCode;
    record->size = *size;
    record->installedOnPhone = 1;
    record->app = std::move(app);
    return record;
}

}  // namespace

void SortAppRecords(TaskRecords& records) {
    const PinyinOptions options{1, 1, 0, 0};
    struct Keyed {
        std::u16string key;
        bool system;
        std::unique_ptr<DownloadTaskInfo> record;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(records.size());
    for (auto& record : records) {
        // Entries must not be null. A record without an AppInfo sorts as a user app.
        const bool system = record->GetAppInfo() && record->GetAppInfo()->systemApp != 0;
        // Braced initialisers run left to right, so the title is read for the key before the
        // record is moved away.
        keyed.push_back(
            {platform::WideToU16(ConvertToPinyin(options, record->title)), system, std::move(record)});
    }
    // System apps a, b and user apps c, d come out as b, a, d, c; inserting those one by one at
    // the front gives c, d, a, b. Changing either comparison reverses part of the final list.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.system != b.system) return a.system;
        return a.key > b.key;
    });
    // After the moves the vector holds just null pointers, which must go before the sorted records
    // are put back.
    records.clear();
    for (auto& entry : keyed) records.push_back(std::move(entry.record));
}

void PkgAllResponse::Decode(const std::string& content) {
    try {
        json::Array array;
        std::istringstream in(content);
        json::Reader::Read(array, in);
        for (auto it = array.Begin(); it != array.End(); ++it) {
            const json::UnknownElement& element = *it;
            if (auto record = DecodeApp(element.AsConstObject(), false)) records.push_back(std::move(record));
        }
    } catch (const json::Exception& error) {
        KLOG_DEBUG("failed to parse applications list content! %s", error.what());
    } catch (const std::exception&) {
        KLOG_DEBUG("failed to parse applications list content!");
    }
    // Sorting sits outside the try block so that a list cut short by an error is still put in
    // order.
    SortAppRecords(records);
}

void PkgAddedResponse::Decode(const std::string& content) {
    try {
        json::Object object;
        std::istringstream in(content);
        json::Reader::Read(object, in);
        auto decoded = DecodeApp(object, true);
        // "md5" is read before `record` is assigned, so an object without it leads to the catch
        // block and leaves no half-filled record.
        const std::string& checksum = StringMember(object, "md5");
        if (decoded) decoded->checksum = checksum;
        record = std::move(decoded);
    } catch (const std::exception&) {
        KLOG_DEBUG("failed to parse application's content!");
        record.reset();
    }
}

void PkgAllProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) {
    PkgAllResponse response;
    response.Decode(content);
    if (IAppUpdater* handler = GetHandler()) handler->OnAppListReceived(response);
}

void PkgAddedProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string& content) {
    PkgAddedResponse response;
    response.Decode(content);
    IAppUpdater* handler = GetHandler();
    // A failed decode leaves `record` null, and the handler then hears nothing about the addition.
    if (handler && response.record) handler->OnPackageAdded(std::move(response.record));
}

void PkgRemovedProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string,
                                  const std::string& content) {
    if (IAppUpdater* handler = GetHandler()) handler->OnPackageRemoved(content);
}

void PkgInstallProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string,
                                  const std::string& content) {
    if (IAppUpdater* handler = GetHandler()) handler->OnInstallReply(content);
}

// The answer's content is ignored; the handler learns just that a reply came.
void PkgUninstallProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string, const std::string&) {
    if (IAppUpdater* handler = GetHandler()) handler->OnUninstallReply();
}

PkgIconProcessor::PkgIconProcessor(IAppUpdaterItem* handler, std::function<std::wstring()> serial)
    : AppProcessorBase(0x50, kSubAppIcons, 0x1000, handler, ""), serial_(std::move(serial)) {
    // The default looks the serial up at each call rather than at construction, so a processor
    // that outlives a change of phone follows the new one.
    if (!serial_) serial_ = [] { return kesto::connection::AdbDeviceList::getInstance().getCurrentSerial(); };
}

namespace {

// Writes the icon under a temporary name and renames it; false when any step failed.
bool WriteIcon(const std::filesystem::path& target, const char* data, size_t size) {
    // The temporary file lies beside the target, as in "com.a.b.png.part", so a partly written
    // icon does not carry the final name. Process skips names that already exist and would
    // otherwise keep a truncated file.
    std::filesystem::path temporary = target;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(data, static_cast<std::streamsize>(size));
        // Stream errors stick, so this one test also catches a failed open or write. The file is
        // closed before removal because Windows does not delete a file that is open this way.
        if (!out.flush()) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

// A plain decimal length, nothing else.
bool ParseLength(std::string_view text, size_t& value) {
    // At most 12 digits. Parsing to an unsigned type refuses a sign or leading space, a value too
    // large for size_t gives an error, and the end check refuses trailing text such as "12x".
    if (text.empty() || text.size() > 12) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

void PkgIconProcessor::Process(int32_t, int32_t, int32_t, int32_t, std::string meta,
                               const std::string& content) {
    // The serial is asked for once per reply, so a whole batch lands in one phone's folder.
    const std::wstring folder = GetDeviceIconsFolder(std::wstring_view(serial_()));
    size_t offset = 0;
    size_t start = 0;
    // With meta "a.b:3|c.d:5" and 8 content bytes, the first icon takes bytes 0 to 2 and the
    // second starts at offset 3 with 5 bytes left. Empty meta skips the loop and goes straight to
    // the next request.
    while (start <= meta.size() && !meta.empty()) {
        size_t end = meta.find('|', start);
        if (end == std::string::npos) end = meta.size();
        const std::string entry = meta.substr(start, end - start);
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            KLOG_DEBUG("parse app icons meta error! not find ':'!");
            break;
        }
        const std::string package = entry.substr(0, colon);
        size_t length = 0;
        // `offset` never exceeds the content size, because a length is accepted here before it is
        // added; the subtraction therefore cannot wrap round.
        if (!IsValidPackageName(package) || !ParseLength(std::string_view(entry).substr(colon + 1), length) ||
            length > content.size() - offset) {
            KLOG_DEBUG("parse app icons meta error! bad entry");
            break;
        }
        const std::filesystem::path file = platform::FsPath(folder) / (package + ".png");
        std::error_code error;
        if (!std::filesystem::exists(file, error)) {
            if (!WriteIcon(file, content.data() + offset, length)) KLOG_ERROR("failed to write app icon");
        }
        IAppUpdaterItem* handler = GetHandler();
        // The handler is read again for each icon, so detaching during a batch stops the walk.
        if (!handler) break;
        handler->OnAppIconSaved(package, UnicodeToAnsi(platform::WideFromPath(file)));
        if (end == meta.size()) break;
        // The offset moves on even when the icon already existed, since its bytes are still in the
        // content.
        offset += length;
        start = end + 1;
    }
    if (IAppUpdaterItem* handler = GetHandler()) handler->RequestNextIconBatch();
}

}  // namespace kesto::services
