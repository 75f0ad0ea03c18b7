// Restore and backup of 100 MB through the phone link — one large file, and 1,000 small files —
// against `adb push` and `adb pull` of the same files through Debian's adb server (the staged tool
// copy on a private port) to the simulated phone, in the same run. Both phones run in this process
// and keep what they receive in memory; the link connects to the simulated phone on loopback.
//
//   restore: CFileRestoreProcessor (chunks with one reply each) and Upload2PhoneThread (large-file
//            push) against `adb push`;
//   backup:  CFileBackupProcessor (the phone pushes its tree, one acknowledgement per packet) and
//            BackupThread (large-file pull) against `adb pull`.
// Each figure is the best of three rounds; the ratio is adb's time over ours (>= 1: no slower).

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "phonedata/export/backup_thread.h"
#include "phonedata/files/file_backup.h"
#include "phonedata/files/file_list.h"
#include "phonedata/files/file_restore.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/files/files_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "platform/os/encoding.h"
#include "platform/os/process.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

constexpr uint64_t kTotal = 100ull * 1024 * 1024;
constexpr int kSmallFiles = 1000;
constexpr int kRounds = 3;

// The file page as the processors and workers see it: counts the end-of-job messages.
class Page : public IFileListUpdater {
public:
    void PostWindowMessage(uint32_t, int32_t, kesto::connection::WindowPayload) override {}  // the list's folder
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (message == kesto::WM_FILE_MANAGER_EVENT && wParam == 2) {
            ++ends_;
            lastFailed_ = lParam;
        }
        changed_.notify_all();
    }
    void OnFileListResponse(const CFileListResponse&) override {}
    std::string GetUpdaterName() override { return "FileManagerUI"; }
    void NotifyEvent(const std::string&) override {}
    void UpdateProgress(FileTransferProgress) override {}

    int Ends() {
        std::lock_guard<std::mutex> guard(mutex_);
        return ends_;
    }
    // Waits until the end count passes `before`; false after the time limit or when files failed.
    bool WaitEnd(int before) {
        std::unique_lock<std::mutex> guard(mutex_);
        return changed_.wait_for(guard, std::chrono::seconds(120), [&] { return ends_ > before; }) && lastFailed_ == 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ends_ = 0;
    intptr_t lastFailed_ = 0;
};

// The window of the transfer workers: notes a failed transfer.
class Window : public kesto::connection::IWindowsMessageHandler {
public:
    void PostWindowMessage(uint32_t message, int32_t, intptr_t lParam) override {
        if (message == kesto::ASYNC_UM_TRANSFER_FINISHED && lParam == kesto::TRANSFER_FAILED) failed = true;
    }
    void PostWindowMessage(uint32_t, int32_t, kesto::connection::WindowPayload) override {}
    std::atomic<bool> failed{false};
};

struct Set {
    const char* name;
    std::vector<std::string> names;  // file names
    std::vector<std::string> bytes;  // contents
};

std::string Bytes(uint64_t size, uint32_t seed) { return kesto::phonesim::PhoneModel::GeneratedBytes(0, size, seed); }

double Seconds(const char* what, const std::function<bool()>& run) {
    const auto start = Clock::now();
    if (!run()) {
        std::fprintf(stderr, "%s failed\n", what);
        std::exit(1);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The adb tool of the server on its private port, with a time limit long enough for 1,000 files.
bool RunAdb(const kesto::test::AdbPeerServer& peer, std::vector<std::string> args) {
    args.insert(args.begin(), {peer.toolPath(), "-P", std::to_string(peer.port())});
    kesto::platform::RunOptions options;
    options.captureOutput = true;
    options.timeout = std::chrono::minutes(5);
    const auto result = kesto::platform::RunChildProcess(args, options);
    if (result && result->exitCode == 0) return true;
    std::fprintf(stderr, "%s %s: %s\n", args[3].c_str(), args[4].c_str(),
                 result ? result->output.substr(0, 400).c_str() : "did not start");
    return false;
}

bool SameFiles(const fs::path& folder, const Set& set) {
    for (size_t i = 0; i < set.names.size(); ++i) {
        std::ifstream in(folder / set.names[i], std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), {});
        if (got != set.bytes[i]) return false;
    }
    return true;
}

void Row(const char* what, const char* ours, double oursSeconds, const char* reference, double refSeconds) {
    const double mb = kTotal / 1e6;
    std::printf("  %-22s %-22s %7.1f MB/s   %-9s %7.1f MB/s   ratio %.2f\n", what, ours, mb / oursSeconds, reference,
                mb / refSeconds, refSeconds / oursSeconds);
}

}  // namespace

int main() {
    kesto::test::TempDir dir;
    std::vector<Set> sets;
    sets.push_back({"1 x 100 MB", {"large.bin"}, {Bytes(kTotal, 7)}});
    Set small{"1,000 x 100 KB", {}, {}};
    for (int i = 0; i < kSmallFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        small.names.push_back(name);
        small.bytes.push_back(Bytes(kTotal / kSmallFiles, 100 + i));
    }
    sets.push_back(std::move(small));

    // The PC's files, and the phone's copies for the backups.
    kesto::test::AdbPeerServer peer;
    if (!peer.Start()) {
        std::fprintf(stderr, "the adb server did not start\n");
        return 1;
    }
    kesto::phonesim::AdbPhone adbPhone;
    adbPhone.SetHashPushes(false);
    kesto::phonesim::AdbDaemon daemon(adbPhone);
    if (!peer.Connect(daemon.serial())) {
        std::fprintf(stderr, "the adb server did not accept phonesim\n");
        return 1;
    }
    kesto::phonesim::PhoneModel model;
    for (size_t s = 0; s < sets.size(); ++s) {
        const fs::path folder = dir / ("pc" + std::to_string(s));
        fs::create_directories(folder);
        for (size_t i = 0; i < sets[s].names.size(); ++i) {
            std::ofstream(folder / sets[s].names[i], std::ios::binary) << sets[s].bytes[i];
            const std::string phonePath = "/sdcard/set" + std::to_string(s) + "_" + sets[s].names[i];
            adbPhone.PutFile(phonePath, sets[s].bytes[i]);
            model.AddFile(phonePath, sets[s].bytes[i]);
        }
    }

    kesto::phonesim::LinkServer server(model);
    kesto::phonesim::FilesPhone filesPhone;
    filesPhone.Attach(server);
    server.SetRequestHook(filesPhone.Hook());
    const uint16_t port = server.Listen();
    std::deque<std::string> names(kesto::connection::DataChannelNames().begin(),
                                  kesto::connection::DataChannelNames().end());
    kesto::connection::DeviceConnectionManager link(names);
    link.SetAddress("127.0.0.1", port);
    link.StartAllConnections();
    for (int i = 0; i < 500 && !link.IsConnected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!link.IsConnected()) {
        std::fprintf(stderr, "link not connected\n");
        return 1;
    }
    Page page;
    Window window;
    auto* restore = new CFileRestoreProcessor(&page, &link);  // the channel owns its processors
    link.AddProcessor(restore, restore->Channel());
    auto* backup = new CFileBackupProcessor(&page, &link);
    link.AddProcessor(backup, "file_transmission_channel");

    std::printf("restore and backup of 100 MB through the phone link vs adb (best of %d rounds)\n", kRounds);
    int folderNumber = 0;
    for (size_t s = 0; s < sets.size(); ++s) {
        const Set& set = sets[s];
        const fs::path pcFolder = dir / ("pc" + std::to_string(s));
        std::vector<std::string> pcPaths, phonePaths;
        for (const auto& name : set.names) {
            pcPaths.push_back((pcFolder / name).string());
            phonePaths.push_back("/sdcard/set" + std::to_string(s) + "_" + name);
        }
        std::vector<kesto::phonesim::BackupItem> tree;
        tree.push_back({"bench", true, ""});
        for (size_t i = 0; i < set.names.size(); ++i) tree.push_back({"bench/" + set.names[i], false, set.bytes[i]});

        double restoreLink = 1e9, uploadLink = 1e9, push = 1e9, backupLink = 1e9, exportLink = 1e9, pull = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            const std::string tag = std::to_string(++folderNumber);
            // Restore through the link: one chunk per reply.
            restoreLink = std::min(restoreLink, Seconds("CFileRestoreProcessor", [&] {
                const int before = page.Ends();
                boost::thread worker([&] {
                    CFileRestoreProcessor::RestoreFiles(restore, std::make_unique<std::vector<std::string>>(pcPaths),
                                                        "/sdcard/restore" + tag);
                });
                worker.join();
                return page.WaitEnd(before);
            }));
            // Upload through the link's large-file push (every file to one phone path).
            uploadLink = std::min(uploadLink, Seconds("Upload2PhoneThread", [&] {
                Upload2PhoneThread uploader(&link);
                uploader.SetMessageHandler(&window);
                FileTransferJob job;
                job.listener = &page;
                job.files = pcPaths;
                job.target = L"/data/local/tmp/upload" + kesto::platform::DecodeToWide(tag, kesto::platform::Charset::Utf8);
                window.failed = false;
                uploader.PushFiles(job);
                return !window.failed && model.Pushed("/data/local/tmp/upload" + tag).has_value();
            }));
            // adb push of the same files.
            push = std::min(push, Seconds("adb push", [&] {
                std::vector<std::string> args = {"-s", daemon.serial(), "push"};
                args.insert(args.end(), pcPaths.begin(), pcPaths.end());
                args.push_back(set.names.size() == 1 ? "/sdcard/push" + tag + ".bin" : "/data/local/tmp/");
                return RunAdb(peer, args);
            }));
            // Backup through the link: the phone pushes its tree.
            const fs::path backupFolder = dir / ("backup" + tag);
            fs::create_directories(backupFolder);
            filesPhone.SetBackupTree(tree);  // ends the previous push, so a new request starts one
            backupLink = std::min(backupLink, Seconds("CFileBackupProcessor", [&] {
                const int before = page.Ends();
                backup->SetSaveFolder(kesto::platform::WideFromPath(backupFolder));
                kesto::connection::CFileBackupCommand start("backup_request", "/sdcard/bench");
                link.ExecuteCommand(&start, "file_transmission_channel");
                return page.WaitEnd(before) && filesPhone.WaitBackupDone(std::chrono::seconds(120));
            }));
            if (!SameFiles(backupFolder / "bench", set)) std::fprintf(stderr, "backup differs\n");
            // Export through the link's large-file pull.
            const fs::path exportFolder = dir / ("export" + tag);
            fs::create_directories(exportFolder);
            exportLink = std::min(exportLink, Seconds("BackupThread", [&] {
                BackupThread exporter(&link);
                exporter.SetMessageHandler(&window);
                FileTransferJob job;
                job.listener = &page;
                job.files = phonePaths;
                job.target = kesto::platform::WideFromPath(exportFolder);
                job.total = kTotal;
                window.failed = false;
                exporter.Run(job);
                return !window.failed.load();
            }));
            // adb pull of the same phone files.
            const fs::path pullFolder = dir / ("pull" + tag);
            fs::create_directories(pullFolder);
            pull = std::min(pull, Seconds("adb pull", [&] {
                std::vector<std::string> args = {"-s", daemon.serial(), "pull"};
                args.insert(args.end(), phonePaths.begin(), phonePaths.end());
                args.push_back(pullFolder.string());
                return RunAdb(peer, args);
            }));
            // Check the copies (the phone's restored copies once), then free the disk for the next round.
            Set phoneNamed = set;
            for (auto& name : phoneNamed.names) name = "set" + std::to_string(s) + "_" + name;
            if (!SameFiles(exportFolder, phoneNamed) || !SameFiles(pullFolder, phoneNamed))
                std::fprintf(stderr, "export or pull differs\n");
            if (round == 0) {
                const auto restored = filesPhone.RestoredFiles();
                for (size_t i = 0; i < set.names.size(); ++i) {
                    const auto it = restored.find("/sdcard/restore" + tag + "/" + set.names[i]);
                    if (it == restored.end() || it->second != set.bytes[i]) {
                        std::fprintf(stderr, "restore differs\n");
                        break;
                    }
                }
            }
            fs::remove_all(backupFolder);
            fs::remove_all(exportFolder);
            fs::remove_all(pullFolder);
            for (const auto& name : set.names) adbPhone.RemoveFile("/data/local/tmp/" + name);
            adbPhone.RemoveFile("/sdcard/push" + tag + ".bin");
        }
        std::printf("%s\n", set.name);
        Row("restore", "CFileRestoreProcessor", restoreLink, "adb push", push);
        Row("restore", "Upload2PhoneThread", uploadLink, "adb push", push);
        Row("backup", "CFileBackupProcessor", backupLink, "adb pull", pull);
        Row("backup", "BackupThread", exportLink, "adb pull", pull);
    }
    link.Shutdown();
    server.Stop();
    daemon.Stop();
    return 0;
}
