#pragma once
// The phone behind the simulated adb daemon: properties, installed packages, files pushed over
// the sync service, the framebuffer, and scriptable answers of the shell commands the program
// uses (getprop, pm list packages, pm install, pm uninstall, rm, am start, am broadcast).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kesto::phonesim {

enum class PixelFormat { Rgb565, Rgba8888, Bgra8888, Rgbx8888 };

struct Framebuffer {
    uint32_t version = 1;  // 1 or 2 (2 carries a colour-space field)
    PixelFormat format = PixelFormat::Rgba8888;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string pixels;  // width * height pixels, row after row
};

// Pixels of one colour everywhere, in the given format; r, g, b are 8-bit values.
std::string SolidPixels(PixelFormat format, uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b);
// The service's header (version 1: 52 bytes, version 2: 56 bytes).
std::string FramebufferHeader(const Framebuffer& fb);

struct PushRecord {
    std::string path;
    uint64_t size = 0;
    std::string sha256;  // lower-case hex; empty when hashing is off
};

class AdbPhone {
public:
    AdbPhone();

    // Identity shown in the connection banner and by getprop.
    std::string productName = "phonesim";
    std::string model = "Phonesim X1";
    std::string device = "phonesim";

    void SetProperty(const std::string& name, const std::string& value);
    void AddPackage(const std::string& package);
    // A package of the system image: listed by "pm list packages -s", left out by "-3", and
    // "pm uninstall" fails for it as on a phone.
    void AddSystemPackage(const std::string& package);
    // Told after every package "pm install" added (with the APK's bytes) or "pm uninstall" removed
    // (null), outside the phone's lock, on the daemon's thread.
    void SetPackageListener(std::function<void(const std::string& package, const std::string* apk)> listener);
    // When "pm uninstall" tells the listener of a removal (the demo phone's package-removed push):
    // before it answers (the default, with no gap), or after its answer has reached the host;
    // `gap` lies between the telling and the answer.
    enum class RemovalTold { BeforeAnswer, AfterAnswer };
    void SetRemovalTold(RemovalTold when, std::chrono::milliseconds gap = {});
    bool HasPackage(const std::string& package) const;
    std::set<std::string> Packages() const;

    // The package of an APK being installed (from its bytes); unset: installs record nothing.
    void SetPackageResolver(std::function<std::optional<std::string>(const std::string& apk)> resolver);
    // Called at every "pm install" before it answers, on the daemon's thread (a test may keep
    // the install waiting there); unset: none.
    void SetInstallHook(std::function<void()> hook);
    // Answers of the next "pm install" commands, in order ("Success" once they run out).
    void QueueInstallAnswer(const std::string& answer);
    // Package-manager commands answer "Error: ... Is the system running?" while false.
    void SetSystemRunning(bool running);
    // A command starting with `prefix` gets `output` instead of the built-in answer.
    void ScriptShell(const std::string& prefix, const std::string& output);

    // The companion app's server: tcp forwards to `port` are accepted only after the broadcast of
    // `action` while `package` is installed (or always when no gate is set).
    void GateTcpPort(int port, const std::string& package, const std::string& action);
    bool TcpPortOpen(int port) const;

    void SetFramebuffer(Framebuffer fb);
    Framebuffer GetFramebuffer() const;
    // The same without a copy (the daemon streams from it).
    std::shared_ptr<const Framebuffer> SharedFramebuffer() const;

    // Files on the phone (sync pushes, removals).
    void PutFile(const std::string& path, std::string bytes);
    std::optional<std::string> File(const std::string& path) const;
    // The same without a copy: null when there is no such file.
    std::shared_ptr<const std::string> SharedFile(const std::string& path) const;
    bool RemoveFile(const std::string& path);
    // The pushes so far. Their digests are taken here, not while the transfer runs, so hashing
    // is never counted as the phone's work; each pushed file is held until then.
    std::vector<PushRecord> Pushes() const;
    // Pushes are hashed unless switched off (then nothing is held for them).
    void SetHashPushes(bool hash);

    // Every shell command, as received.
    std::vector<std::string> ShellCommands() const;
    // Told of every shell command as it arrives (on the daemon's threads, under the phone's lock:
    // `note` must not call the phone).
    void SetShellJournal(std::function<void(const std::string& commandLine)> note);

    // Runs one shell command line and gives its output. What the command does once its output has
    // reached the host is handed to `afterAnswer` (left empty when there is nothing); without it,
    // that is done before returning.
    std::string RunShell(const std::string& commandLine, std::function<void()>* afterAnswer = nullptr);

private:
    std::string RunCommand(const std::string& commandLine, std::function<void()>& afterAnswer);
    std::string RunPm(const std::vector<std::string>& args, std::function<void()>& afterAnswer);
    std::string RunAm(const std::vector<std::string>& args);

    mutable std::mutex mutex_;
    std::map<std::string, std::string> properties_;
    std::set<std::string> packages_;
    std::set<std::string> systemPackages_;
    std::function<void(const std::string&, const std::string*)> packageListener_;
    RemovalTold removalTold_ = RemovalTold::BeforeAnswer;
    std::chrono::milliseconds removalGap_{0};
    std::function<std::optional<std::string>(const std::string&)> resolver_;
    std::function<void()> installHook_;
    std::vector<std::string> installAnswers_;
    bool systemRunning_ = true;
    std::vector<std::pair<std::string, std::string>> scripted_;
    struct Gate {
        std::string package;
        std::string action;
        bool open = false;
    };
    std::map<int, Gate> gates_;
    std::shared_ptr<const Framebuffer> framebuffer_;
    std::map<std::string, std::shared_ptr<const std::string>> files_;
    struct Push {
        PushRecord record;
        std::shared_ptr<const std::string> bytes;  // until the digest is taken
    };
    mutable std::vector<Push> pushes_;
    bool hashPushes_ = true;
    std::vector<std::string> shellCommands_;
    std::function<void(const std::string&)> shellJournal_;
};

// Splits a shell command line into words (blanks separate; single quotes, double quotes and
// backslashes as the shell reads them).
std::vector<std::string> SplitShellWords(const std::string& line);

std::string Sha256Hex(const std::string& bytes);

}  // namespace kesto::phonesim
