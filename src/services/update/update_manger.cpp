/*
 * Asks the server for the latest version, downloads its installer and starts it once its checksum
 * matches. The check stores the server's answer under the mutex; getUpdateFile then copies the
 * address and checksum out of it and starts the download thread, so a check must have succeeded
 * first. That thread turns the transfer's result into one of the OnDownload calls and ends with
 * OnDownloadFinished, which verifies the file. The downloading flag carries the outcome between
 * these steps. Windows learn of progress and results through posted messages.
 */
#include "services/update/update_manger.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "connection/dev_conn_configuration.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/http/curl_request.h"
#include "foundation/http/file_download.h"
#include "foundation/ini/ini_file.h"
#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "foundation/process/process_runner.h"
#include "foundation/text/digest.h"
#include "platform/os/encoding.h"

namespace kesto::services {

namespace fs = std::filesystem;
using kesto::platform::Charset;

namespace {

// Atomic because the check thread reads it while another thread may set it.
std::atomic<bool> g_testSwitch{false};
// Owned here from the first GetInstance until ReleaseInstance; a later GetInstance builds a new
// object. Neither takes a lock, so calls to them must not overlap.
UpdateManger* g_instance = nullptr;

std::string Lower(std::string text) {
    // The parameter is an unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The file's digest in lower-case hex: MD5 for a 32-digit checksum, SHA-256 for a 64-digit one;
// empty for any other form or an unreadable file.
std::string FileDigest(const fs::path& file, std::size_t checksumLength) {
    if (checksumLength == 32) return FileMd5Hex(file);
    if (checksumLength == 64) return FileSha256Hex(file);
    return {};
}

bool ChecksumMatches(const fs::path& file, const std::string& checksum) {
    std::error_code error;
    // symlink_status does not follow links, so a link at this path is refused instead of having
    // its target hashed.
    if (!fs::is_regular_file(fs::symlink_status(file, error))) return false;
    const std::string expected = Lower(checksum);
    // An answer without a checksum matches no file. One of an unsupported length, say 40 digits,
    // fails below because FileDigest returns nothing for it.
    if (expected.empty()) return false;
    const std::string actual = FileDigest(file, expected.size());
    return !actual.empty() && actual == expected;
}

}  // namespace

void SetUpdateTestSwitch(bool on) { g_testSwitch = on; }
bool UpdateTestSwitch() { return g_testSwitch; }

UpdateSettings LoadUpdateSettings(const fs::path& programFolder) {
    UpdateSettings settings;
    CIni ini(kesto::platform::WideFromPath(programFolder / "services.ini"));
    // Only the exact value "0" turns the rule off; "false", "no" or an empty value leave it on.
    settings.requireHttps = ini.GetString(L"Update", L"RequireHttps") != L"0";
    const fs::path caFile = kesto::platform::FsPath(ini.GetString(L"Update", L"TrustedCaFile"));
    // A relative name is a file of the program folder.
    settings.trustedCaFile = caFile.empty() || caFile.is_absolute() ? caFile : programFolder / caFile;
    return settings;
}

// Reads a leading number the way strtol does: " 100217b" gives 100217, "-5" gives -5, and empty
// text or "V2" gives 0.
long VersionNumber(const std::wstring& text) {
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        if (value > 100000000000L) break;  // far beyond any build number; stop before overflow
        value = value * 10 + (text[i] - L'0');
    }
    return negative ? -value : value;
}

UpdateManger* UpdateManger::GetInstance() {
    if (!g_instance) {
        const auto& config = kesto::connection::DevConnConfiguration::getInstance();
        g_instance = new UpdateManger(LoadUpdateSettings(kesto::platform::FsPath(config.programFolder)));
    }
    return g_instance;
}

void UpdateManger::ReleaseInstance() {
    delete g_instance;
    g_instance = nullptr;
}

UpdateManger::UpdateManger(UpdateSettings settings) : settings_(std::move(settings)) {
    KLOG_DEBUG("Enter UpdateManager::UpdateManager");
    targetPath_ = settings_.targetPath;
    // Without a configured path the installer goes into a download folder below the program
    // folder; DownloadThread creates that folder when needed.
    if (targetPath_.empty()) {
        const auto& config = kesto::connection::DevConnConfiguration::getInstance();
        targetPath_ = kesto::platform::FsPath(config.programFolder) / "download" / "KestoPCAssistant.exe";
    }
}

UpdateManger::~UpdateManger() {
    // The cancel request is raised first because the joins block until both threads have ended.
    // They cannot be left out: the threads use this object, and destroying a joinable std::thread
    // ends the program.
    cancelRequested_ = true;
    if (checkThread_.joinable()) checkThread_.join();
    if (downloadThread_.joinable()) downloadThread_.join();
}

std::string UpdateManger::ServerAddress() const {
    std::string address =
        settings_.serverAddress.empty() ? kesto::connection::AssistantServerAddress() : settings_.serverAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address;
}

// ---- check ----

void UpdateManger::StartCheckUpdate() {
    // A std::thread stays joinable after its function has returned, and only the destructor joins
    // this one, so the test still holds when the first check is long over.
    if (checkThread_.joinable()) return;  // once per start
    checkThread_ = std::thread([this] { hasUpdate(); });
}

bool UpdateManger::hasUpdate() {
    KLOG_DEBUG("UpdateManger::Enter hasUpdate");
    VersionInfo server;
    VersionInfo local;
    QueryServer(server);
    LocalVersion::GetVersionInfo(local);
    // The address serves as the sign that an answer was ever stored, since a failed query leaves
    // the stored answer as it was.
    if (GetUrl().empty()) {
        KLOG_DEBUG("UpdateManger::Get update info from server fail.");
        return false;
    }
    // Compared as numbers because text order would mislead: "99999" sorts after "100217" but is
    // the lower version. With local 100217, a server value of 100218 is announced and 100217 is
    // not, unless the test switch is on.
    const long serverNumber = VersionNumber(server.GetVersionCode());
    const long localNumber = VersionNumber(local.GetVersionCode());
    KLOG_DEBUG("UpdateManger::Server version:%ld, local version:%ld", serverNumber, localNumber);
    if (localNumber < serverNumber || UpdateTestSwitch()) {
        kesto::connection::PostToMainWindow(WM_UPDATE_CHECK_RESULT, 0, 0);
    } else {
        KLOG_DEBUG("UpdateManger::No need to update.");
    }
    KLOG_DEBUG("UpdateManger::Leave hasUpdate");
    return false;
}

std::optional<UpdateAnswer> ParseUpdateAnswer(const std::string& body) {
    if (body.find_first_not_of(" \t\r\n") == std::string::npos) {
        KLOG_DEBUG("HttpRequest request the response failed.");
        return std::nullopt;
    }
    json::Object object;
    try {
        std::istringstream in(body);
        json::Reader::Read(object, in);
    } catch (const json::Exception&) {
        KLOG_ERROR("UpdateManger::the update answer is no JSON object");
        return std::nullopt;
    }
    // A member that is missing or cannot be read as a string becomes empty text, so one odd field
    // does not cost the whole answer.
    auto member = [&object](const char* key) -> std::wstring {
        const auto it = object.Find(key);
        if (it == object.End()) return {};
        try {
            return kesto::platform::DecodeToWide(it->element.AsConstString().Value(), Charset::Utf8);
        } catch (const json::Exception&) {
            return {};
        }
    };
    // The values are matched by position, so their order must follow the members of UpdateAnswer.
    UpdateAnswer answer{member("version_code"), member("version_name"), member("checksum"),
                        member("description"),  member("os"),           member("size"),
                        member("url"),          member("upgrade_type"), member("ctime")};
    // Drops backslashes still present after the JSON was decoded: "a\/b" becomes "a/b".
    answer.url.erase(std::remove(answer.url.begin(), answer.url.end(), L'\\'), answer.url.end());
    return answer;
}

// On a failed request or an unreadable answer it returns early, leaving both info and the stored
// answer unchanged.
void UpdateManger::QueryServer(VersionInfo& info) {
    const std::string path = UpdateTestSwitch() ? "service/app/latestformall?old_ver=2&os=windows7"
                                                : "service/app/latest?old_ver=2&os=windows7";
    std::ostringstream out;
    if (kesto::doGet(ServerAddress() + "/" + path, out, {}, this) != 0) {
        KLOG_ERROR("UpdateManger::failed to query the update service");
        return;
    }
    const std::optional<Answer> read = ParseUpdateAnswer(out.str());
    if (!read) return;
    const Answer& answer = *read;
    {
        // The lock covers only the copy, not the request, so the getters do not wait for the
        // network.
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }
    info.SetVersionCode(answer.versionCode);
    info.SetVersionName(answer.versionName);
}

// ---- download ----

void UpdateManger::getUpdateFile(kesto::connection::IWindowsMessageHandler* progressWindow) {
    KLOG_DEBUG("Enter getUpdateFile");
    bool idle = false;
    // Tests and claims the flag in one step, so of two simultaneous callers only one starts a
    // download. DownloadThread gives it back as its last step.
    if (!busy_.compare_exchange_strong(idle, true)) {
        KLOG_DEBUG("UpdateManger::the installer is already being downloaded");
        return;
    }
    // Needed because assigning to a std::thread that is still joinable ends the program.
    if (downloadThread_.joinable()) downloadThread_.join();  // the earlier download has ended
    std::string url;
    {
        // Address and checksum are taken under one lock so that both belong to the same answer,
        // even if a check stores a newer one meanwhile.
        std::lock_guard lock(mutex_);
        progressWindow_ = progressWindow;
        url = kesto::platform::EncodeFromWide(answer_.url, Charset::Utf8);
        expectedChecksum_ = kesto::platform::EncodeFromWide(answer_.checksum, Charset::Utf8);
    }
    // Cleared before the thread starts, because the download overwrites the file that an earlier
    // success had approved.
    installerReady_ = false;
    downloading_ = true;
    downloadThread_ = std::thread(&UpdateManger::DownloadThread, this, std::move(url));
    KLOG_DEBUG("Leave getUpdateFile");
}

void UpdateManger::DownloadThread(std::string url) {
    const bool https = Lower(url.substr(0, 8)) == "https://";
    if (!https && settings_.requireHttps) {
        KLOG_ERROR("UpdateManger::refused an installer address that is not https");
        OnDownloadFailed();
    } else {
        std::error_code error;
        // The error is not examined here; if the folder could not be made, the stream below fails
        // to open.
        fs::create_directories(targetPath_.parent_path(), error);
        std::ofstream out(targetPath_, std::ios::binary | std::ios::trunc);
        if (!out) {
            OnDownloadFailed();
        } else {
            const int result = kesto::download(url, out, this, 0, nullptr, settings_.trustedCaFile.string());
            out.flush();
            // Closed before the file is removed or hashed: the digest must see every buffered
            // byte, and Windows may refuse to delete a file that is still open.
            out.close();
            // A transfer that did not complete leaves no partial installer behind.
            if (result != 0) fs::remove(targetPath_, error);
            switch (result) {
            case 0: OnDownloadSuccess(); break;
            case 1: OnDownloadCancel(); break;
            case 2: OnDownloadPause(); break;
            case -1: OnDownloadFailed(); break;
            default:
                KLOG_ERROR("unknown error for download - %ld", static_cast<long>(result));
                OnDownloadFailed();
            }
        }
    }
    OnDownloadFinished();
    // Stays last: the next getUpdateFile joins this thread once it has claimed the flag, and
    // should not have to wait.
    busy_ = false;
}

void UpdateManger::PostProgress(int32_t percent) {
    // Held while posting, so getUpdateFile cannot exchange the window between the test and the
    // call.
    std::lock_guard lock(mutex_);
    if (progressWindow_) progressWindow_->PostWindowMessage(WM_UPDATE_DOWNLOAD_PROGRESS, percent, 0);
}

void UpdateManger::CloseProgressWindow() {
    std::lock_guard lock(mutex_);
    if (progressWindow_) progressWindow_->PostWindowMessage(WM_UPDATE_CLOSE, 0, 0);
}

void UpdateManger::DownloadEnded(bool failed) {
    // With the flag down, OnDownloadFinished skips verification and late progress calls are
    // ignored.
    downloading_ = false;
    CloseProgressWindow();
    if (failed) kesto::connection::PostToMainWindow(WM_UPDATE_DOWNLOAD_FAILED, 0, 0);
}

void UpdateManger::OnDownloadStarted() {
    KLOG_DEBUG("UpdateManger::OnDownloadStarted");
    downloading_ = true;
    PostProgress(0);
}

void UpdateManger::OnDownloadProgress(std::int64_t total, std::int64_t downloaded, std::int32_t) {
    // An unknown or zero total would make the division below meaningless or fatal.
    if (!downloading_ || total <= 0) return;
    // Multiplying first keeps the fraction: 512 of 2048 bytes gives 51200 / 2048 = 25, while
    // dividing first would give 0. The next line caps the value at 100 if more arrives than was
    // announced.
    const auto percent = static_cast<std::uint64_t>(downloaded) * 100 / static_cast<std::uint64_t>(total);
    PostProgress(static_cast<int32_t>(std::min<std::uint64_t>(percent, 100)));
}

void UpdateManger::OnDownloadSize(std::int64_t) { KLOG_DEBUG("UpdateManger::OnDownloadSize"); }

void UpdateManger::OnDownloadSuccess() {
    KLOG_DEBUG("UpdateManger::OnDownloadSuccess");
    // Tells OnDownloadFinished to verify the file; the installer does not count as ready until
    // then.
    downloading_ = true;
}

void UpdateManger::OnDownloadFailed() {
    KLOG_DEBUG("UpdateManger::OnDownloadFailed");
    DownloadEnded(true);
}

// Treated as a failure, since DownloadThread has already removed the partial file and nothing is
// left to resume.
void UpdateManger::OnDownloadPause() {
    KLOG_DEBUG("UpdateManger::OnDownloadPause");
    DownloadEnded(true);
}

void UpdateManger::OnDownloadCancel() {
    KLOG_DEBUG("UpdateManger::OnDownloadCancel");
    DownloadEnded(true);
}

void UpdateManger::OnDownloadFinished() {
    KLOG_DEBUG("UpdateManger::OnDownloadFinished");
    if (downloading_) {
        if (!InstallerMatches()) {
            KLOG_ERROR("UpdateManger::the installer does not match its checksum; removed");
            std::error_code error;
            fs::remove(targetPath_, error);
            DownloadEnded(true);
            return;
        }
        std::error_code error;
        // Replaces the permissions, leaving all rights to the owner and none to others. It has to
        // succeed before the installer is marked ready.
        fs::permissions(targetPath_, fs::perms::owner_all, fs::perm_options::replace, error);
        if (error) {
            KLOG_ERROR("UpdateManger::the installer cannot be made executable");
            fs::remove(targetPath_, error);
            DownloadEnded(true);
            return;
        }
        // Set before the main window is told, because its reaction may be to call RunInstaller at
        // once.
        installerReady_ = true;
        PostProgress(100);
        kesto::connection::PostToMainWindow(WM_UPDATE_DOWNLOADED, 0, 0);
    }
    // Also reached after a failed transfer, where DownloadEnded has already posted a close
    // message, so the progress window can receive two.
    CloseProgressWindow();
}

bool UpdateManger::InstallerMatches() const {
    std::string checksum;
    {
        // Uses the checksum saved when the download began, not the latest answer's. It is copied
        // so that the lock is not held while the file is hashed.
        std::lock_guard lock(mutex_);
        checksum = expectedChecksum_;
    }
    return ChecksumMatches(targetPath_, checksum);
}

// ---- installer ----

void UpdateManger::RunInstaller() {
    // The file is hashed again because it may have changed on disk between the download and this
    // call.
    if (!installerReady_ || !InstallerMatches()) {
        KLOG_ERROR("UpdateManger::no verified installer to start");
        kesto::connection::PostToMainWindow(WM_UPDATE_INSTALL_FAILED, 0, 0);
        return;
    }
    if (kesto::StartProcess({kesto::platform::WideFromPath(targetPath_)})) {
        kesto::connection::PostToMainWindow(WM_UPDATE_CLOSE, 0, 0);
    } else {
        kesto::connection::PostToMainWindow(WM_UPDATE_INSTALL_FAILED, 0, 0);
    }
}

// ---- answer fields ----

std::wstring UpdateManger::GetVersionName() const {
    // This getter and those below return copies made under the lock, as a running check may
    // replace the answer at any moment. Before the first answer they return empty text.
    std::lock_guard lock(mutex_);
    return answer_.versionName;
}
std::wstring UpdateManger::GetVersionCode() const {
    std::lock_guard lock(mutex_);
    return answer_.versionCode;
}
std::wstring UpdateManger::GetDescription() const {
    std::lock_guard lock(mutex_);
    return answer_.description;
}
std::wstring UpdateManger::GetUpgradeType() const {
    std::lock_guard lock(mutex_);
    return answer_.upgradeType;
}
std::wstring UpdateManger::GetChecksum() const {
    std::lock_guard lock(mutex_);
    return answer_.checksum;
}
std::wstring UpdateManger::GetUrl() const {
    std::lock_guard lock(mutex_);
    return answer_.url;
}

}  // namespace kesto::services
