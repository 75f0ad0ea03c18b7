#pragma once
// The companion app's application replies on "apps_channel": the app list, pushed package
// additions and removals, install and uninstall answers, and batches of app icons. Decoders turn
// the JSON contents into task records; processors hand them to the apps controller's interfaces.
//
// App list and package-added contents stay UTF-8 (charset "utf8"); labels become wide text and
// version names "ANSI" text. Icon replies carry raw PNG bytes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connection/socket/command_processor.h"
#include "foundation/records/download_task_info.h"

namespace kesto::services {

inline constexpr int32_t kSubAppList = 0x1;
inline constexpr int32_t kSubAppInstall = 0x30;
inline constexpr int32_t kSubAppUninstall = 0x31;
inline constexpr int32_t kSubAppInfo = 0x60;
inline constexpr int32_t kSubPackageAdded = 0x70;
inline constexpr int32_t kSubPackageRemoved = 0x90;
inline constexpr int32_t kSubAppIcons = 0x90;  // with cmd 0x50, raw content
inline constexpr const char* kAppsChannel = "apps_channel";

using TaskRecords = std::vector<std::unique_ptr<DownloadTaskInfo>>;

// The phone's app list. Decoding stops at the first element with a missing or mistyped member,
// keeping the records before it. The records are then ordered system apps first, each group by
// descending pinyin of the label, so that inserting them one by one at the front of a list gives
// user apps then system apps, each in ascending pinyin order.
class PkgAllResponse : public kesto::connection::IResponseDecoder {
public:
    void Decode(const std::string& content) override;
    TaskRecords records;
};

// One pushed package addition; `record` stays null when the content is not a complete object
// (every list member plus "md5") or names an invalid package.
class PkgAddedResponse : public kesto::connection::IResponseDecoder {
public:
    void Decode(const std::string& content) override;
    std::unique_ptr<DownloadTaskInfo> record;
};

// Sorts app records into the decoder's order. Pinyin keys are computed once per record.
void SortAppRecords(TaskRecords& records);

// The apps controller's side of the application replies.
class IAppUpdater {
public:
    virtual ~IAppUpdater() = default;
    virtual void OnAppListReceived(PkgAllResponse& response) = 0;  // may take the records out
    virtual void OnPackageAdded(std::unique_ptr<DownloadTaskInfo> record) = 0;
    virtual void OnPackageRemoved(const std::string& package) = 0;
    virtual void OnInstallReply(const std::string& content) = 0;
    virtual void OnUninstallReply() = 0;
};

// Told about every stored icon and asked for the next batch after each icon reply.
class IAppUpdaterItem {
public:
    virtual ~IAppUpdaterItem() = default;
    virtual void OnAppIconSaved(const std::string& package, const std::string& ansiIconPath) = 0;
    virtual void RequestNextIconBatch() = 0;
};

template <typename Handler>
class AppProcessorBase : public kesto::connection::ICommandProcessor {
public:
    AppProcessorBase(int32_t cmd, int32_t subcmd, int32_t mimetype, Handler* handler, std::string charset)
        : ICommandProcessor(cmd, subcmd, mimetype, 1), handler_(handler), charset_(std::move(charset)) {}
    void Detach() override { handler_.store(nullptr); }
    Handler* GetHandler() const { return handler_.load(); }
    std::string GetContentCharset() const override { return charset_; }

private:
    std::atomic<Handler*> handler_;
    std::string charset_;
};

#define KESTO_APP_PROCESSOR(Name, Sub, Charset)                                                          \
    class Name : public AppProcessorBase<IAppUpdater> {                                                  \
    public:                                                                                              \
        explicit Name(IAppUpdater* handler) : AppProcessorBase(0x100, Sub, 1, handler, Charset) {}       \
        void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,   \
                     const std::string& content) override;                                               \
    };
KESTO_APP_PROCESSOR(PkgAllProcessor, kSubAppList, "utf8")
KESTO_APP_PROCESSOR(PkgAddedProcessor, kSubPackageAdded, "utf8")
KESTO_APP_PROCESSOR(PkgRemovedProcessor, kSubPackageRemoved, "ansi")
KESTO_APP_PROCESSOR(PkgInstallProcessor, kSubAppInstall, "ansi")
KESTO_APP_PROCESSOR(PkgUninstallProcessor, kSubAppUninstall, "ansi")
#undef KESTO_APP_PROCESSOR

// Icon batches (cmd 0x50, subcmd 0x90, raw): meta "pkg:len|pkg:len|...", content the PNGs back to
// back. Each icon goes to <data root>/<serial>/icons/<package>.png (written under a temporary
// name, renamed when complete); an existing icon is kept and still reported. The walk stops at an
// entry without ":", with an invalid package name, a length that is not a plain decimal or one
// that runs past the content; the next batch is requested in every case.
class PkgIconProcessor : public AppProcessorBase<IAppUpdaterItem> {
public:
    // `serial` gives the current phone's serial (default: the adb list's current serial).
    explicit PkgIconProcessor(IAppUpdaterItem* handler, std::function<std::wstring()> serial = {});
    void Process(int32_t cmd, int32_t subcmd, int32_t mimetype, int32_t version, std::string meta,
                 const std::string& content) override;

private:
    std::function<std::wstring()> serial_;
};

}  // namespace kesto::services
