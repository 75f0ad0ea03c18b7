/*
 * Keeps the state of a simulated phone (properties, packages, files, framebuffer, gated TCP ports)
 * and answers shell command lines from it. RunShell passes a line to RunCommand, which records it,
 * tries the scripted answers and then the built-in programs, with RunPm and RunAm for packages and
 * activities. Installing needs a file stored earlier by PutFile, and what it adds decides which
 * broadcasts can open a port. The state is guarded by mutex_, which RunPm releases before it calls
 * the install hook, the resolver or the package listener. Large contents are handed out as shared
 * pointers to constant data.
 */
#include "phonesim/adb/adb_phone.h"

#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <thread>

namespace kesto::phonesim {
namespace {

// Appends the lowest byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void PutLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Bit offsets and bit lengths of the channels within a pixel. LayoutOf fills the fields by
// position, so their order here must match its lists: red, blue, green, alpha.
struct Layout {
    uint32_t bpp, red, redLen, blue, blueLen, green, greenLen, alpha, alphaLen;
};

Layout LayoutOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Rgb565:
            // Red takes the 5 bits from bit 11, blue the 5 from bit 0 and green the 6 from bit 5,
            // which is how SolidPixels packs them.
            return {16, 11, 5, 0, 5, 5, 6, 0, 0};
        case PixelFormat::Rgba8888:
            return {32, 0, 8, 16, 8, 8, 8, 24, 8};
        case PixelFormat::Bgra8888:
            return {32, 16, 8, 0, 8, 8, 8, 24, 8};
        case PixelFormat::Rgbx8888:
            // Differs from Rgba8888 only in the alpha length of 0, which tells the reader that the
            // fourth byte carries no alpha.
            return {32, 0, 8, 16, 8, 8, 8, 24, 0};
    }
    return {};
}

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

const char kSystemNotRunning[] = "Error: Could not access the Package Manager.  Is the system running?\n";

}  // namespace

// Builds one pixel in the format's byte order and repeats it width * height times; a zero width or
// height gives an empty string.
std::string SolidPixels(PixelFormat format, uint32_t width, uint32_t height, uint8_t r, uint8_t g,
                        uint8_t b) {
    std::string pixel;
    switch (format) {
        case PixelFormat::Rgb565: {
            // Keeps the top 5, 6 and 5 bits of the channels. For r=255, g=128, b=0 this is 31<<11
            // | 32<<5 | 0 = 0xFC00, stored low byte first as 00 FC.
            uint16_t v = static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            pixel = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
            break;
        }
        case PixelFormat::Rgba8888:
        case PixelFormat::Rgbx8888:
            pixel = {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b),
                     static_cast<char>(0xFF)};
            break;
        case PixelFormat::Bgra8888:
            pixel = {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r),
                     static_cast<char>(0xFF)};
            break;
    }
    std::string pixels;
    pixels.reserve(pixel.size() * width * height);
    // Counted in 64 bits, as the product of two 32-bit sizes could wrap.
    for (uint64_t i = 0; i < uint64_t(width) * height; ++i) pixels += pixel;
    return pixels;
}

// Thirteen 32-bit words (52 bytes) for version 1; from version 2 on the colour space word makes it
// 56. The reader finds the fields by position alone, so their order must stay.
std::string FramebufferHeader(const Framebuffer& fb) {
    Layout l = LayoutOf(fb.format);
    std::string header;
    PutLe32(header, fb.version);
    PutLe32(header, l.bpp);
    if (fb.version >= 2) PutLe32(header, 0);  // colour space
    PutLe32(header, static_cast<uint32_t>(fb.pixels.size()));
    PutLe32(header, fb.width);
    PutLe32(header, fb.height);
    for (uint32_t v : {l.red, l.redLen, l.blue, l.blueLen, l.green, l.greenLen, l.alpha, l.alphaLen})
        PutLe32(header, v);
    return header;
}

std::string Sha256Hex(const std::string& bytes) {
    std::string digest;
    CryptoPP::SHA256 hash;
    // The `true` pumps all the input through within the constructor, so digest is complete on the
    // next line. Each filter owns the one attached to it, hence the bare `new`; `false` asks for
    // lower-case hex.
    CryptoPP::StringSource source(
        bytes, true,
        new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest), false)));
    return digest;
}

// Handles quotes, backslashes and blanks only; variables, globs, pipes and `;` stay ordinary
// characters. The line rm 'a b'c "" gives three words: rm, a bc and an empty one.
std::vector<std::string> SplitShellWords(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word.empty(), so that a quoted empty string still counts as a word.
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\'') {
            std::size_t end = line.find('\'', i + 1);
            // An unclosed quote runs to the end of the line; i then lands on line.size() and the
            // loop ends.
            if (end == std::string::npos) end = line.size();
            word.append(line, i + 1, end - i - 1);
            i = end;
            inWord = true;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                // Drops the backslash before whatever character follows, so an escaped quote does
                // not end the string. A backslash that ends the line is kept.
                if (line[i] == '\\' && i + 1 < line.size()) ++i;
                word.push_back(line[i]);
            }
            inWord = true;
        } else if (c == '\\' && i + 1 < line.size()) {
            word.push_back(line[++i]);
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Copies the fields' values once; assigning to a field later does not change what getprop answers.
AdbPhone::AdbPhone() {
    properties_["ro.product.name"] = productName;
    properties_["ro.product.model"] = model;
    properties_["ro.product.device"] = device;
    properties_["ro.build.version.sdk"] = "28";
    properties_["ro.build.version.release"] = "9";
}

void AdbPhone::SetProperty(const std::string& name, const std::string& value) {
    std::lock_guard lock(mutex_);
    properties_[name] = value;
    // Only the model is copied back to its field, which the daemon's banner reads; other names
    // change just the getprop answer.
    if (name == "ro.product.model") model = value;
}

void AdbPhone::AddPackage(const std::string& package) {
    std::lock_guard lock(mutex_);
    packages_.insert(package);
}

// Goes into both sets: packages_ makes it count as installed, systemPackages_ makes uninstall
// refuse it and drives the -3 and -s filters.
void AdbPhone::AddSystemPackage(const std::string& package) {
    std::lock_guard lock(mutex_);
    packages_.insert(package);
    systemPackages_.insert(package);
}

// Called with the APK's bytes after an install and with null after an uninstall. The bytes are
// sure to live only during the call.
void AdbPhone::SetPackageListener(std::function<void(const std::string&, const std::string*)> listener) {
    std::lock_guard lock(mutex_);
    packageListener_ = std::move(listener);
}

bool AdbPhone::HasPackage(const std::string& package) const {
    std::lock_guard lock(mutex_);
    return packages_.count(package) != 0;
}

std::set<std::string> AdbPhone::Packages() const {
    std::lock_guard lock(mutex_);
    return packages_;
}

// Gets the APK's bytes and returns its package name. With no resolver, or with nullopt from it, an
// install still answers Success but adds no package.
void AdbPhone::SetPackageResolver(std::function<std::optional<std::string>(const std::string&)> resolver) {
    std::lock_guard lock(mutex_);
    resolver_ = std::move(resolver);
}

void AdbPhone::SetInstallHook(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    installHook_ = std::move(hook);
}

// Each install that finds its file uses up one answer, oldest first, and an empty queue means
// Success. Any other text also keeps the package from being added.
void AdbPhone::QueueInstallAnswer(const std::string& answer) {
    std::lock_guard lock(mutex_);
    installAnswers_.push_back(answer);
}

void AdbPhone::SetSystemRunning(bool running) {
    std::lock_guard lock(mutex_);
    systemRunning_ = running;
}

// The first prefix registered that matches wins, so a longer prefix must be scripted before a
// shorter one that covers it.
void AdbPhone::ScriptShell(const std::string& prefix, const std::string& output) {
    std::lock_guard lock(mutex_);
    scripted_.emplace_back(prefix, output);
}

// The port starts closed, opens on a broadcast of `action` while `package` is installed, and
// closes when the package is uninstalled. Gating the same port again closes it.
void AdbPhone::GateTcpPort(int port, const std::string& package, const std::string& action) {
    std::lock_guard lock(mutex_);
    gates_[port] = Gate{package, action, false};
}

bool AdbPhone::TcpPortOpen(int port) const {
    std::lock_guard lock(mutex_);
    auto it = gates_.find(port);
    // A port without a gate counts as open.
    return it == gates_.end() || it->second.open;
}

void AdbPhone::SetFramebuffer(Framebuffer fb) {
    std::lock_guard lock(mutex_);
    // Replaces the whole object instead of writing into it, so a reader that still holds the old
    // frame keeps it intact.
    framebuffer_ = std::make_shared<const Framebuffer>(std::move(fb));
}

Framebuffer AdbPhone::GetFramebuffer() const {
    const auto shared = SharedFramebuffer();
    return shared ? *shared : Framebuffer{};
}

std::shared_ptr<const Framebuffer> AdbPhone::SharedFramebuffer() const {
    std::lock_guard lock(mutex_);
    return framebuffer_;
}

// Applies to later pushes only: PutFile decides for each push whether to keep its bytes for
// hashing.
void AdbPhone::SetHashPushes(bool hash) {
    std::lock_guard lock(mutex_);
    hashPushes_ = hash;
}

// The file and its push record share one copy of the bytes. Hashing waits until Pushes is called,
// and overwriting or removing the file meanwhile does not change what gets hashed.
void AdbPhone::PutFile(const std::string& path, std::string bytes) {
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    std::lock_guard lock(mutex_);
    files_[path] = shared;
    pushes_.push_back({PushRecord{path, shared->size(), {}}, hashPushes_ ? shared : nullptr});
}

std::optional<std::string> AdbPhone::File(const std::string& path) const {
    const auto shared = SharedFile(path);
    if (!shared) return std::nullopt;
    return *shared;
}

std::shared_ptr<const std::string> AdbPhone::SharedFile(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = files_.find(path);
    return it == files_.end() ? nullptr : it->second;
}

bool AdbPhone::RemoveFile(const std::string& path) {
    std::lock_guard lock(mutex_);
    return files_.erase(path) != 0;
}

// Fills in the outstanding hashes although it is const. It does so under mutex_, so other calls
// wait while large pushes are hashed.
std::vector<PushRecord> AdbPhone::Pushes() const {
    std::lock_guard lock(mutex_);
    std::vector<PushRecord> records;
    for (Push& push : pushes_) {
        if (push.bytes) push.record.sha256 = Sha256Hex(*push.bytes);
        // Frees the bytes and marks the hash as done; the next call returns the stored value.
        push.bytes.reset();
        records.push_back(push.record);
    }
    return records;
}

std::vector<std::string> AdbPhone::ShellCommands() const {
    std::lock_guard lock(mutex_);
    return shellCommands_;
}

// The note runs while mutex_ is held, unlike the install hook and the package listener, so it must
// not call methods that lock the phone.
void AdbPhone::SetShellJournal(std::function<void(const std::string&)> note) {
    std::lock_guard lock(mutex_);
    shellJournal_ = std::move(note);
}

void AdbPhone::SetRemovalTold(RemovalTold when, std::chrono::milliseconds gap) {
    std::lock_guard lock(mutex_);
    removalTold_ = when;
    removalGap_ = gap;
}

// With a non-null afterAnswer the caller gets the late effect, possibly empty, and must run it
// once the answer is sent. With null it runs here, before the output is returned.
std::string AdbPhone::RunShell(const std::string& commandLine, std::function<void()>* afterAnswer) {
    std::function<void()> after;
    std::string output = RunCommand(commandLine, after);
    if (afterAnswer) *afterAnswer = std::move(after);
    else if (after) after();
    return output;
}

std::string AdbPhone::RunCommand(const std::string& commandLine, std::function<void()>& afterAnswer) {
    {
        std::lock_guard lock(mutex_);
        shellCommands_.push_back(commandLine);
        if (shellJournal_) shellJournal_(commandLine);
        for (const auto& [prefix, output] : scripted_) {
            // Returns before any built-in program runs, so a scripted "pm install" changes no
            // packages; the command is still recorded.
            if (StartsWith(commandLine, prefix)) return output;
        }
    }
    std::vector<std::string> args = SplitShellWords(commandLine);
    if (args.empty()) return {};
    const std::string& program = args[0];
    if (program == "getprop") {
        std::lock_guard lock(mutex_);
        if (args.size() == 1) {
            std::string all;
            for (const auto& [name, value] : properties_) all += "[" + name + "]: [" + value + "]\n";
            return all;
        }
        auto it = properties_.find(args[1]);
        // An unknown property gives an empty line, not an error.
        return (it == properties_.end() ? std::string() : it->second) + "\n";
    }
    if (program == "pm") return RunPm(args, afterAnswer);
    if (program == "am") return RunAm(args);
    if (program == "rm") {
        // Takes effect from its place in the line on: with a missing file x, "rm -f x" is silent
        // but "rm x -f" complains.
        bool force = false;
        std::string output;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "-f" || args[i] == "-rf" || args[i] == "-fr") {
                force = true;
            } else if (args[i] == "-r") {
            } else if (!RemoveFile(args[i]) && !force) {
                output += "rm: " + args[i] + ": No such file or directory\n";
            }
        }
        return output;
    }
    if (program == "echo") {
        std::string output;
        for (std::size_t i = 1; i < args.size(); ++i) output += (i > 1 ? " " : "") + args[i];
        return output + "\n";
    }
    return "/system/bin/sh: " + program + ": not found\n";
}

std::string AdbPhone::RunPm(const std::vector<std::string>& args, std::function<void()>& afterAnswer) {
    {
        std::lock_guard lock(mutex_);
        // The lock ends with this block, because the branches below lock again for short
        // stretches.
        if (!systemRunning_) return kSystemNotRunning;
    }
    if (args.size() >= 3 && args[1] == "list" && args[2] == "packages") {
        // pm list packages [-3 | -s] [FILTER]
        std::string filter;
        bool userOnly = false, systemOnly = false;
        for (std::size_t i = 3; i < args.size(); ++i) {
            if (args[i] == "-3") userOnly = true;
            else if (args[i] == "-s") systemOnly = true;
            else if (args[i].empty() || args[i][0] != '-') filter = args[i];
        }
        std::set<std::string> packages, system;
        {
            std::lock_guard lock(mutex_);
            packages = packages_;
            system = systemPackages_;
        }
        std::string output;
        for (const auto& package : packages) {
            const bool isSystem = system.count(package) > 0;
            // With both -3 and -s each package fails one of the two tests, so the list is empty.
            if ((userOnly && isSystem) || (systemOnly && !isSystem)) continue;
            if (package.find(filter) != std::string::npos) output += "package:" + package + "\n";
        }
        return output;
    }
    if (args.size() >= 2 && args[1] == "install") {
        std::string path = args.back();
        const auto apk = SharedFile(path);  // read in place: an APK may be large
        if (!apk) return "\tpkg: " + path + "\nFailure [INSTALL_FAILED_INVALID_URI]\n";
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            hook = installHook_;
        }
        // Runs unlocked, after the file was found but before the answer and the resolver are read,
        // so a hook can still set either for this install. `apk` keeps the bytes alive even if the
        // hook removes the file.
        if (hook) hook();
        std::string answer = "Success";
        std::function<std::optional<std::string>(const std::string&)> resolver;
        {
            std::lock_guard lock(mutex_);
            if (!installAnswers_.empty()) {
                answer = installAnswers_.front();
                installAnswers_.erase(installAnswers_.begin());
            }
            resolver = resolver_;
        }
        if (answer == "Success" && resolver) {
            if (auto package = resolver(*apk)) {
                AddPackage(*package);
                std::function<void(const std::string&, const std::string*)> listener;
                {
                    std::lock_guard lock(mutex_);
                    listener = packageListener_;
                }
                // Told after AddPackage, so a listener that asks HasPackage finds the new package.
                if (listener) listener(*package, apk.get());
            }
        }
        return "\tpkg: " + path + "\n" + answer + "\n";
    }
    if (args.size() >= 3 && args[1] == "uninstall") {
        const std::string& package = args.back();
        std::function<void(const std::string&, const std::string*)> listener;
        RemovalTold when = RemovalTold::BeforeAnswer;
        std::chrono::milliseconds gap{0};
        {
            std::lock_guard lock(mutex_);
            // The system check comes first and short-circuits, so a system package is refused
            // without being erased.
            if (systemPackages_.count(package) || packages_.erase(package) == 0)
                return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
            for (auto& [port, gate] : gates_) {
                // A reinstalled package must get its broadcast again before the port opens.
                if (gate.package == package) gate.open = false;
            }
            listener = packageListener_;
            when = removalTold_;
            gap = removalGap_;
        }
        if (!listener) return "Success\n";
        if (when == RemovalTold::AfterAnswer) {
            // Captures copies, since this runs after RunPm has returned and `package` refers into
            // its arguments.
            afterAnswer = [listener, package, gap] {
                std::this_thread::sleep_for(gap);
                listener(package, nullptr);
            };
        } else {
            // Here the gap delays the answer, while in the other branch it delays the listener. In
            // both the package is already gone from packages_.
            listener(package, nullptr);
            std::this_thread::sleep_for(gap);
        }
        return "Success\n";
    }
    return "Error: unknown command '" + (args.size() > 1 ? args[1] : std::string()) + "'\n";
}

std::string AdbPhone::RunAm(const std::vector<std::string>& args) {
    if (args.size() >= 4 && args[1] == "start" && args[2] == "-n") {
        const std::string& component = args[3];
        // "a.b/.Main" gives "a.b"; without a slash find returns npos and the whole text is taken
        // as the package.
        std::string package = component.substr(0, component.find('/'));
        if (!HasPackage(package))
            return "Starting: Intent { cmp=" + component + " }\nError type 3\nError: Activity class {" +
                   component + "} does not exist.\n";
        return "Starting: Intent { cmp=" + component + " }\n";
    }
    if (args.size() >= 4 && args[1] == "broadcast" && args[2] == "-a") {
        const std::string& action = args[3];
        std::lock_guard lock(mutex_);
        for (auto& [port, gate] : gates_) {
            // One broadcast can open several gates. The answer is the same when none matches, so
            // only TcpPortOpen shows the effect.
            if (gate.action == action && packages_.count(gate.package)) gate.open = true;
        }
        return "Broadcasting: Intent { act=" + action + " flg=0x20 }\nBroadcast completed: result=0\n";
    }
    return "Error: unknown command\n";
}

}  // namespace kesto::phonesim
