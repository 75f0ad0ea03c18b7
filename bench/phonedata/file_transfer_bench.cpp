// Restore and backup of 100 MB through the phone link (one large file, and 1,000 small files)
// against `adb push` and `adb pull` of the same files through Debian's adb server (the staged tool
// copy on a private port) to the simulated phone, each comparison alternated in pairs after a
// warm-up (bench/harness/compare.h). Both phones run in this process; the link connects to
// the simulated phone on loopback.
//
//   restore: CFileRestoreProcessor (chunks with one reply each) and Upload2PhoneThread (large-file
//            push, each file to its own phone path) against `adb push`;
//   backup:  CFileBackupProcessor (the phone pushes its tree, one acknowledgement per packet) and
//            BackupThread (large-file pull) against `adb pull`.
//
// Every run is checked: the PC files are stamped anew before each push, so a phone entry left by
// an earlier run never passes for this one; pushed files are compared with the stamped bytes
// (restores: in full on the warm-up, by byte count after it, the simulated phone keeping no
// copy), pulled and backed-up files with the phone's.

#include <algorithm>
#include <atomic>
#include <boost/thread/thread.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "connection/socket/request_command.h"
#include "harness/compare.h"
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
namespace fs = std::filesystem;

namespace {

using kesto::bench::Require;

constexpr uint64_t kTotal = 100ull * 1024 * 1024;
constexpr int kSmallFiles = 1000;

// The file page as the processors and workers see it: counts the end-of-job messages.
class Page : public IFileListUpdater {
public:
    void PostWindowMessage(uint32_t, int32_t, kesto::connection::WindowPayload) override {
    }  // the list's folder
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
        return changed_.wait_for(guard, std::chrono::seconds(120), [&] { return ends_ > before; }) &&
               lastFailed_ == 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ends_ = 0;
    intptr_t lastFailed_ = 0;
};

// The window of the transfer workers: notes a failed transfer (BackupThread sends its outcome in
// lParam, Upload2PhoneThread in wParam).
class Window : public kesto::connection::IWindowsMessageHandler {
public:
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override {
        if (message == kesto::ASYNC_UM_TRANSFER_FINISHED && (lParam == kesto::TRANSFER_FAILED || wParam != 0))
            failed = true;
    }
    void PostWindowMessage(uint32_t, int32_t, kesto::connection::WindowPayload) override {}
    std::atomic<bool> failed{false};
};

struct Set {
    std::string name;
    std::vector<std::string> names;  // file names
    std::vector<std::string> bytes;  // contents
};

std::string Bytes(uint64_t size, uint32_t seed) {
    return kesto::phonesim::PhoneModel::GeneratedBytes(0, size, seed);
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

bool SameFiles(const fs::path& folder, const std::vector<std::string>& names,
               const std::vector<std::string>& bytes) {
    for (size_t i = 0; i < names.size(); ++i) {
        std::ifstream in(folder / names[i], std::ios::binary);
        const std::string got((std::istreambuf_iterator<char>(in)), {});
        if (got != bytes[i]) return false;
    }
    return true;
}

class TransferBench {
public:
    TransferBench();
    ~TransferBench();
    void Run();

private:
    void Connect();
    void MeasureSet(size_t s);
    // Writes a new stamp into the first bytes of every PC file of the set (untimed).
    void Stamp(size_t s);
    double Restore(size_t s);
    double Upload(size_t s);
    double AdbPush(size_t s);
    double Backup(size_t s);
    double Export(size_t s);
    double AdbPull(size_t s);
    fs::path PcFolder(size_t s) const { return dir_ / ("pc" + std::to_string(s)); }
    uint64_t TotalBytes(size_t s) const;
    std::vector<std::string> PcPaths(size_t s) const;
    std::vector<std::string> PhoneNames(size_t s) const;

    kesto::test::TempDir dir_;
    std::vector<Set> sets_;
    kesto::test::AdbPeerServer peer_;
    kesto::phonesim::AdbPhone adbPhone_;
    std::unique_ptr<kesto::phonesim::AdbDaemon> daemon_;
    kesto::phonesim::PhoneModel model_;
    std::unique_ptr<kesto::phonesim::LinkServer> server_;
    kesto::phonesim::FilesPhone filesPhone_;
    std::deque<std::string> channels_{kesto::connection::DataChannelNames().begin(),
                                      kesto::connection::DataChannelNames().end()};
    std::unique_ptr<kesto::connection::DeviceConnectionManager> link_;
    Page page_;
    Window window_;
    CFileRestoreProcessor* restore_ = nullptr;
    CFileBackupProcessor* backup_ = nullptr;
    int runs_ = 0;
    std::map<size_t, bool> restoreChecked_;
};

TransferBench::TransferBench() {
    sets_.push_back({"1 x 100 MB", {"large.bin"}, {Bytes(kTotal, 7)}});
    Set small{"1,000 x 100 KB", {}, {}};
    for (int i = 0; i < kSmallFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.bin", i);
        small.names.push_back(name);
        small.bytes.push_back(Bytes(kTotal / kSmallFiles, 100 + i));
    }
    sets_.push_back(std::move(small));
    Require(peer_.Start(), "the adb server started");
    adbPhone_.SetHashPushes(false);
    daemon_ = std::make_unique<kesto::phonesim::AdbDaemon>(adbPhone_);
    Require(peer_.Connect(daemon_->serial()), "the adb server accepted phonesim");
    for (size_t s = 0; s < sets_.size(); ++s) {
        fs::create_directories(PcFolder(s));
        const auto phoneNames = PhoneNames(s);
        for (size_t i = 0; i < sets_[s].names.size(); ++i) {
            std::ofstream(PcFolder(s) / sets_[s].names[i], std::ios::binary) << sets_[s].bytes[i];
            adbPhone_.PutFile("/sdcard/" + phoneNames[i], sets_[s].bytes[i]);
            model_.AddFile("/sdcard/" + phoneNames[i], sets_[s].bytes[i]);
        }
    }
    Connect();
}

void TransferBench::Connect() {
    server_ = std::make_unique<kesto::phonesim::LinkServer>(model_);
    filesPhone_.Attach(*server_);
    server_->SetRequestHook(filesPhone_.Hook());
    link_ = std::make_unique<kesto::connection::DeviceConnectionManager>(channels_);
    link_->SetAddress("127.0.0.1", server_->Listen());
    link_->StartAllConnections();
    for (int i = 0; i < 500 && !link_->IsConnected(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Require(link_->IsConnected(), "link connected");
    restore_ = new CFileRestoreProcessor(&page_, link_.get());  // the channel owns its processors
    link_->AddProcessor(restore_, restore_->Channel());
    backup_ = new CFileBackupProcessor(&page_, link_.get());
    link_->AddProcessor(backup_, "file_transmission_channel");
}

TransferBench::~TransferBench() {
    link_->Shutdown();
    server_->Stop();
    daemon_->Stop();
}

uint64_t TransferBench::TotalBytes(size_t s) const {
    uint64_t total = 0;
    for (const auto& bytes : sets_[s].bytes) total += bytes.size();
    return total;
}

std::vector<std::string> TransferBench::PcPaths(size_t s) const {
    std::vector<std::string> paths;
    for (const auto& name : sets_[s].names) paths.push_back((PcFolder(s) / name).string());
    return paths;
}

std::vector<std::string> TransferBench::PhoneNames(size_t s) const {
    std::vector<std::string> names;
    for (const auto& name : sets_[s].names) names.push_back("set" + std::to_string(s) + "_" + name);
    return names;
}

void TransferBench::Stamp(size_t s) {
    char stamp[16];
    std::snprintf(stamp, sizeof stamp, "run%06d", ++runs_);
    Set& set = sets_[s];
    for (size_t i = 0; i < set.names.size(); ++i) {
        set.bytes[i].replace(0, 9, stamp, 9);
        std::fstream file(PcFolder(s) / set.names[i], std::ios::binary | std::ios::in | std::ios::out);
        file.write(stamp, 9);
    }
}

double TransferBench::Restore(size_t s) {
    Stamp(s);
    const bool inFull = !restoreChecked_[s];  // the first run of a set: the phone keeps the bytes
    restoreChecked_[s] = true;
    filesPhone_.KeepRestoredBytes(inFull);
    const uint64_t before = filesPhone_.RestoredBytes();
    const int ends = page_.Ends();
    const auto paths = PcPaths(s);
    const std::string target = "/sdcard/restore" + std::to_string(runs_);
    const double seconds = kesto::bench::Seconds([&] {
        boost::thread worker([&] {
            CFileRestoreProcessor::RestoreFiles(restore_, std::make_unique<std::vector<std::string>>(paths),
                                                target);
        });
        worker.join();
        Require(page_.WaitEnd(ends), "CFileRestoreProcessor finished");
    });
    Require(filesPhone_.RestoredBytes() - before == TotalBytes(s), "bytes restored");
    if (inFull) {
        const auto restored = filesPhone_.RestoredFiles();
        for (size_t i = 0; i < sets_[s].names.size(); ++i) {
            const auto it = restored.find(target + "/" + sets_[s].names[i]);
            Require(it != restored.end() && it->second == sets_[s].bytes[i], "restored files identical");
        }
    }
    return seconds;
}

double TransferBench::Upload(size_t s) {
    Stamp(s);
    model_.SetKeepPushedData(true);
    const auto paths = PcPaths(s);
    const double seconds = kesto::bench::Seconds([&] {
        Upload2PhoneThread uploader(link_.get());
        uploader.SetMessageHandler(&window_);
        window_.failed = false;
        for (size_t i = 0; i < paths.size(); ++i) {
            FileTransferJob job;
            job.listener = &page_;
            job.files = {paths[i]};
            job.target = L"/data/local/tmp/upload/" +
                         kesto::platform::DecodeToWide(sets_[s].names[i], kesto::platform::Charset::Utf8);
            uploader.PushFiles(job);
        }
    });
    Require(!window_.failed, "Upload2PhoneThread reported no failure");
    for (size_t i = 0; i < paths.size(); ++i) {
        const auto pushed = model_.Pushed("/data/local/tmp/upload/" + sets_[s].names[i]);
        Require(pushed && pushed->data == sets_[s].bytes[i], "uploaded files identical");
    }
    return seconds;
}

double TransferBench::AdbPush(size_t s) {
    Stamp(s);
    const bool one = sets_[s].names.size() == 1;
    const std::string target = one ? "/sdcard/push.bin" : "/data/local/tmp/";
    std::vector<std::string> args = {"-s", daemon_->serial(), "push"};
    const auto paths = PcPaths(s);
    args.insert(args.end(), paths.begin(), paths.end());
    args.push_back(target);
    const double seconds = kesto::bench::Seconds([&] { Require(RunAdb(peer_, args), "adb push"); });
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string phonePath = one ? target : target + sets_[s].names[i];
        Require(adbPhone_.File(phonePath) == sets_[s].bytes[i], "files adb pushed identical");
        adbPhone_.RemoveFile(phonePath);
    }
    return seconds;
}

double TransferBench::Backup(size_t s) {
    std::vector<kesto::phonesim::BackupItem> tree{{"bench", true, ""}};
    for (size_t i = 0; i < sets_[s].names.size(); ++i)
        tree.push_back({"bench/" + sets_[s].names[i], false, sets_[s].bytes[i]});
    const fs::path folder = dir_ / "backup";
    fs::remove_all(folder);
    fs::create_directories(folder);
    filesPhone_.SetBackupTree(tree);  // ends the previous push, so a new request starts one
    const int ends = page_.Ends();
    const double seconds = kesto::bench::Seconds([&] {
        backup_->SetSaveFolder(kesto::platform::WideFromPath(folder));
        kesto::connection::CFileBackupCommand start("backup_request", "/sdcard/bench");
        link_->ExecuteCommand(&start, "file_transmission_channel");
        Require(page_.WaitEnd(ends) && filesPhone_.WaitBackupDone(std::chrono::seconds(120)),
                "backup finished");
    });
    Require(SameFiles(folder / "bench", sets_[s].names, sets_[s].bytes), "backed-up files identical");
    return seconds;
}

// The phone's files of the set as pulled into `folder` (compared with the adb phone's copies).
bool SamePhoneFiles(const fs::path& folder, const std::vector<std::string>& phoneNames,
                    const kesto::phonesim::AdbPhone& phone) {
    std::vector<std::string> bytes;
    for (const auto& name : phoneNames) bytes.push_back(phone.File("/sdcard/" + name).value_or(""));
    return SameFiles(folder, phoneNames, bytes);
}

double TransferBench::Export(size_t s) {
    const fs::path folder = dir_ / "export";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto names = PhoneNames(s);
    const double seconds = kesto::bench::Seconds([&] {
        BackupThread exporter(link_.get());
        exporter.SetMessageHandler(&window_);
        FileTransferJob job;
        job.listener = &page_;
        for (const auto& name : names) job.files.push_back("/sdcard/" + name);
        job.target = kesto::platform::WideFromPath(folder);
        job.total = TotalBytes(s);
        window_.failed = false;
        exporter.Run(job);
    });
    Require(!window_.failed && SamePhoneFiles(folder, names, adbPhone_), "exported files identical");
    return seconds;
}

double TransferBench::AdbPull(size_t s) {
    const fs::path folder = dir_ / "pull";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto names = PhoneNames(s);
    std::vector<std::string> args = {"-s", daemon_->serial(), "pull"};
    for (const auto& name : names) args.push_back("/sdcard/" + name);
    args.push_back(folder.string());
    const double seconds = kesto::bench::Seconds([&] { Require(RunAdb(peer_, args), "adb pull"); });
    Require(SamePhoneFiles(folder, names, adbPhone_), "files adb pulled identical");
    return seconds;
}

void TransferBench::MeasureSet(size_t s) {
    using kesto::bench::Alternate;
    using kesto::bench::Report;
    const std::string set = sets_[s].name;
    Report("restore " + set + ", CFileRestoreProcessor vs adb push",
           Alternate([&] { return Restore(s); }, [&] { return AdbPush(s); }));
    Report("restore " + set + ", Upload2PhoneThread vs adb push",
           Alternate([&] { return Upload(s); }, [&] { return AdbPush(s); }));
    Report("backup " + set + ", CFileBackupProcessor vs adb pull",
           Alternate([&] { return Backup(s); }, [&] { return AdbPull(s); }));
    Report("backup " + set + ", BackupThread vs adb pull",
           Alternate([&] { return Export(s); }, [&] { return AdbPull(s); }));
}

void TransferBench::Run() {
    for (size_t s = 0; s < sets_.size(); ++s) MeasureSet(s);
}

}  // namespace

int main() {
    TransferBench bench;
    bench.Run();
    return 0;
}
