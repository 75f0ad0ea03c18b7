// Restore and backup of 100 MB through the phone link (one large file, and 1,000 small files)
// against `adb push` and `adb pull` of the same files through Debian's adb server (the staged tool
// copy on a private port) to the simulated phone, each comparison alternated in pairs after a
// warm-up (bench/harness/compare.h). Both sides are whole fresh processes doing one transfer:
// ours is kesto_transfer_driver (bench/phonedata/transfer_driver.cpp, built beside the benchmarks),
// which connects the phone link and runs the program's transfer code once; the reference is the
// adb tool. Both phones run in this process and do the same work for either side: a received
// file is stored in memory of its own, a sent file is read from memory the phone holds.
//
//   restore: CFileRestoreProcessor (chunks with one reply each) and Upload2PhoneThread (large-file
//            push, each file to its own phone path) against `adb push`;
//   backup:  CFileBackupProcessor (the phone pushes its tree, one acknowledgement per packet) and
//            BackupThread (large-file pull) against `adb pull`.
//
// Every run is checked in full: the PC files are stamped anew before each push, so a phone entry
// left by an earlier run never passes for this one, and the files the phones stored are compared
// with the stamped bytes; pulled and backed-up files with the phone's.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "harness/compare.h"
#include "harness/process_run.h"
#include "phonesim/adb/adb_daemon.h"
#include "phonesim/files/files_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "support/adb_peer.h"
#include "support/temp_dirs.h"

namespace fs = std::filesystem;

namespace {

using kesto::bench::Require;

constexpr uint64_t kTotal = 100ull * 1024 * 1024;
constexpr int kSmallFiles = 1000;

struct Set {
    std::string name;
    std::vector<std::string> names;  // file names
    std::vector<std::string> bytes;  // contents
};

std::string Bytes(uint64_t size, uint32_t seed) {
    return kesto::phonesim::PhoneModel::GeneratedBytes(0, size, seed);
}

// The driver of ours, built into bench/drivers/ beside this program.
std::string DriverPath() {
    return (fs::path(kesto::bench::SelfPath()).parent_path() / "drivers" / "kesto_transfer_driver").string();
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
    // Measure only the paths that contain one of these words (all when none is given).
    void Only(std::vector<std::string> words) { only_ = std::move(words); }

private:
    void MeasureSet(size_t s);
    // Writes a new stamp into the first bytes of every PC file of the set (untimed).
    void Stamp(size_t s);
    // One whole process (ours or the adb tool): its seconds, ended by Require when it failed. The
    // CPU the phones spent meanwhile (this process) is added to `phoneCpu`.
    double Whole(const std::vector<std::string>& argv, double& phoneCpu);
    double Adb(std::vector<std::string> args) { return Whole(args, phoneCpu_[1]); }
    double Ours(const std::string& mode, std::vector<std::string> args);
    double Restore(size_t s);
    double Upload(size_t s);
    double AdbPush(size_t s);
    double Backup(size_t s);
    double Export(size_t s);
    double AdbPull(size_t s);
    // Reports the comparison and the phones' CPU per run for either side.
    void Report(const std::string& path, const kesto::bench::Comparison& c);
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
    std::string linkPort_;
    int runs_ = 0;
    double phoneCpu_[2] = {0, 0};  // ours, adb: since the last report
    std::vector<std::string> only_;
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
    Require(fs::exists(DriverPath()), "the driver is built (" + DriverPath() + ")");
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
    model_.SetKeepPushedData(true);
    filesPhone_.KeepRestoredBytes(true);
    server_ = std::make_unique<kesto::phonesim::LinkServer>(model_);
    filesPhone_.Attach(*server_);
    server_->SetRequestHook(filesPhone_.Hook());
    linkPort_ = std::to_string(server_->Listen());
}

TransferBench::~TransferBench() {
    server_->Stop();
    daemon_->Stop();
}

double TransferBench::Whole(const std::vector<std::string>& argv, double& phoneCpu) {
    const double cpu = kesto::bench::OwnCpuSeconds();
    const auto run = kesto::bench::RunProcess(argv);
    phoneCpu += kesto::bench::OwnCpuSeconds() - cpu;
    if (!run.started || run.exitCode != 0)
        std::fprintf(stderr, "%s %s: exit %d %s\n", argv[0].c_str(), argv.size() > 1 ? argv[1].c_str() : "",
                     run.exitCode, run.output.substr(0, 400).c_str());
    Require(run.started && run.exitCode == 0, fs::path(argv[0]).filename().string() + " succeeded");
    return run.seconds;
}

double TransferBench::Ours(const std::string& mode, std::vector<std::string> args) {
    args.insert(args.begin(), {DriverPath(), mode, linkPort_});
    return Whole(args, phoneCpu_[0]);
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
    filesPhone_.ForgetRestoredFiles();
    const uint64_t before = filesPhone_.RestoredBytes();
    const std::string target = "/sdcard/restore" + std::to_string(runs_);
    std::vector<std::string> args = {target};
    const auto paths = PcPaths(s);
    args.insert(args.end(), paths.begin(), paths.end());
    const double seconds = Ours("restore", args);
    Require(filesPhone_.RestoredBytes() - before == TotalBytes(s), "bytes restored");
    const auto restored = filesPhone_.RestoredFiles();
    for (size_t i = 0; i < sets_[s].names.size(); ++i) {
        const auto it = restored.find(target + "/" + sets_[s].names[i]);
        Require(it != restored.end() && it->second == sets_[s].bytes[i], "restored files identical");
    }
    filesPhone_.ForgetRestoredFiles();
    return seconds;
}

double TransferBench::Upload(size_t s) {
    Stamp(s);
    std::vector<std::string> args = {"/data/local/tmp/upload"};
    const auto paths = PcPaths(s);
    args.insert(args.end(), paths.begin(), paths.end());
    const double seconds = Ours("upload", args);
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
    std::vector<std::string> args = {peer_.toolPath(), "-P", std::to_string(peer_.port()), "-s", daemon_->serial(),
                                     "push"};
    const auto paths = PcPaths(s);
    args.insert(args.end(), paths.begin(), paths.end());
    args.push_back(target);
    const double seconds = Adb(args);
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
    const double seconds = Ours("backup", {folder.string(), "/sdcard/bench"});
    Require(filesPhone_.WaitBackupDone(std::chrono::seconds(120)), "backup finished");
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
    std::vector<std::string> args = {folder.string(), std::to_string(TotalBytes(s))};
    for (const auto& name : PhoneNames(s)) args.push_back("/sdcard/" + name);
    const double seconds = Ours("export", args);
    Require(SamePhoneFiles(folder, PhoneNames(s), adbPhone_), "exported files identical");
    return seconds;
}

double TransferBench::AdbPull(size_t s) {
    const fs::path folder = dir_ / "pull";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const auto names = PhoneNames(s);
    std::vector<std::string> args = {peer_.toolPath(), "-P", std::to_string(peer_.port()), "-s", daemon_->serial(),
                                     "pull"};
    for (const auto& name : names) args.push_back("/sdcard/" + name);
    args.push_back(folder.string());
    const double seconds = Adb(args);
    Require(SamePhoneFiles(folder, names, adbPhone_), "files adb pulled identical");
    return seconds;
}

void TransferBench::Report(const std::string& path, const kesto::bench::Comparison& c) {
    kesto::bench::Report(path, c);
    const double runs = static_cast<double>(c.ours.size() + 1);  // the warm-up too
    char ours[32], adb[32];
    std::snprintf(ours, sizeof ours, "%.3f s", phoneCpu_[0] / runs);
    std::snprintf(adb, sizeof adb, "%.3f s for adb", phoneCpu_[1] / runs);
    kesto::bench::ReportFigure(path + ": the phones' CPU per run", ours, adb);
    phoneCpu_[0] = phoneCpu_[1] = 0;
}

void TransferBench::MeasureSet(size_t s) {
    using kesto::bench::Alternate;
    const std::string set = sets_[s].name;
    auto measure = [this](const std::string& path, const std::function<double()>& ours,
                          const std::function<double()>& reference) {
        bool wanted = only_.empty();
        for (const auto& word : only_) wanted = wanted || path.find(word) != std::string::npos;
        if (wanted) Report(path, Alternate(ours, reference));
    };
    measure("restore " + set + ", CFileRestoreProcessor vs adb push (whole processes)", [&] { return Restore(s); },
            [&] { return AdbPush(s); });
    measure("restore " + set + ", Upload2PhoneThread vs adb push (whole processes)", [&] { return Upload(s); },
            [&] { return AdbPush(s); });
    measure("backup " + set + ", CFileBackupProcessor vs adb pull (whole processes)", [&] { return Backup(s); },
            [&] { return AdbPull(s); });
    measure("backup " + set + ", BackupThread vs adb pull (whole processes)", [&] { return Export(s); },
            [&] { return AdbPull(s); });
}

void TransferBench::Run() {
    for (size_t s = 0; s < sets_.size(); ++s) MeasureSet(s);
}

}  // namespace

// Arguments: words a measured path must contain (e.g. "CFileRestoreProcessor"); none: every path.
int main(int argc, char** argv) {
    TransferBench bench;
    bench.Only(std::vector<std::string>(argv + 1, argv + argc));
    bench.Run();
    return 0;
}
