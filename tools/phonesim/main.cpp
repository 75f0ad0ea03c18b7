// phonesim: the simulated phone for tests, benchmarks and demos.
//
//   phonesim [--fixture phone.json] [--listen 127.0.0.1] [--port N]
//            [--pair http-host:port [--pair-host H]] [--adb-port N] [--contacts N] [--media DAYS]
//            [--demo] [--usb-root DIR] [--adb-server-port P] [--companion-apk FILE] [--journal FILE]
//            [--companion-version CODE] [--install-failure NAME]... [--adb-journal FILE]
//            [--usb-id VID:PID] [--usb-no-node] [--aapt FILE] [--control FIFO] [--removal-push-after MS]
//
// Listens for the PC's link connections (an ephemeral port unless --port is given), prints
// "link-port <N>" on standard output, optionally announces itself to the PC's Wi-Fi pairing
// endpoint, and serves until it is ended (SIGINT or SIGTERM). Its adb daemon listens on loopback
// ("adb-port <N>"; register it with "adb connect 127.0.0.1:<N>"); tcp:26187 reaches the link.
//
// --media serves pictures over that many days (at most 28), videos and songs; --demo serves the
// demo phone (contacts, messages, files, apps with icons, a home screen on its framebuffer, and
// media over 14 days unless --media says otherwise);
// --usb-root writes the sysfs tree and the device node of one USB phone (serial
// "127.0.0.1:<adb port>") below DIR; --adb-server-port keeps the phone registered with the adb
// server on that port, which it never starts; --companion-apk takes the APK whose installation
// makes the companion app's link reachable; --journal appends a line to FILE for every contact the
// phone stores or deletes. --companion-version puts an older or newer companion app on the phone,
// already installed, whose session reports that version code; each --install-failure makes the
// next "pm install" fail with that result name ("Failure [NAME]"), in order; --adb-journal appends
// every shell command the adb side runs to FILE. --usb-id gives the USB phone other vendor and
// product IDs (four hexadecimal digits each) than 18d1:4ee7; --usb-no-node leaves its device node
// out, as for a phone whose adb interface is not usable yet (the node appears once something writes
// it below DIR/dev). --aapt names the aapt tool the demo phone reads installed APKs with (their
// apps join the app list). --removal-push-after makes the demo phone push a "pm uninstall"'s
// package removal that many milliseconds after the command's answer reached the PC (without it
// the push goes before the answer). "ready" follows once everything is set up.
//
// Unplugging: SIGUSR1 takes the USB phone out of its tree (and its adb registration away, and ends
// its link's channels), as pulling its cable does, and prints "unplugged"; SIGUSR2 puts it back at
// the same place with the same serial and prints "plugged".
//
// --control makes a FIFO whose lines steer the phone: "unplug" and "plug" as those signals;
// "adb-gone" leaves the phone on its USB tree while adb no longer finds it (its registration goes,
// the adb server is told to disconnect it, its link's channels end), as when the phone's adb side
// stops, and prints "adb-gone"; "adb-back" registers it again and prints "adb-back". Unknown lines
// are ignored.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "phonesim/adb/adb_daemon.h"
#include "phonesim/adb/server_registrar.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/files/file_tree_phone.h"
#include "phonesim/demo/demo_packages.h"
#include "phonesim/demo/demo_phone.h"
#include "phonesim/demo/demo_storage.h"
#include "phonesim/link/link_server.h"
#include "phonesim/link/pairing_client.h"
#include "phonesim/media/media_phone.h"
#include "phonesim/model/phone_model.h"
#include "phonesim/sms/sms_phone.h"
#include "phonesim/usb/sysfs_writer.h"

namespace {

using namespace kesto::phonesim;

constexpr const char* kCompanionPackage = "com.zorvik.kesto";

struct Options {
    std::string fixture, listen = "127.0.0.1", pair, pairHost, usbRoot, companionApk, journal, adbJournal, aapt, control;
    int port = 0, adbPort = 0, contactCount = 0, adbServerPort = 0, mediaDays = 0, removalPushAfter = -1;
    std::optional<int> companionVersion;
    std::vector<std::string> installFailures;
    bool demo = false;
    int usbVendor = 0x18d1, usbProduct = 0x4ee7;
    bool usbNode = true;
};

int Usage() {
    std::cerr << "usage: phonesim [--fixture FILE] [--listen ADDRESS] [--port N] [--pair HOST:PORT "
                 "[--pair-host H]] [--adb-port N] [--contacts N] [--media DAYS] [--demo] [--usb-root DIR] "
                 "[--adb-server-port P] [--companion-apk FILE] [--journal FILE] [--companion-version CODE] "
                 "[--install-failure NAME]... [--adb-journal FILE] [--usb-id VID:PID] [--usb-no-node] [--aapt FILE] [--control FIFO] "
                 "[--removal-push-after MS]\n";
    return 2;
}

bool ValidPort(int port) { return port >= 0 && port <= 65535; }

// "VVVV:PPPP", four hexadecimal digits each.
bool ParseUsbId(const std::string& text, int& vendor, int& product) {
    auto hex4 = [](const std::string& part) {
        return part.size() == 4 && std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
    };
    if (text.size() != 9 || text[4] != ':' || !hex4(text.substr(0, 4)) || !hex4(text.substr(5))) return false;
    vendor = std::stoi(text.substr(0, 4), nullptr, 16);
    product = std::stoi(text.substr(5), nullptr, 16);
    return true;
}

// A package-manager result name: capitals, digits and underscores.
bool ValidResultName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--fixture") o.fixture = value();
        else if (arg == "--listen") o.listen = value();
        else if (arg == "--port") o.port = std::atoi(value().c_str());
        else if (arg == "--pair") o.pair = value();
        else if (arg == "--pair-host") o.pairHost = value();
        else if (arg == "--adb-port") o.adbPort = std::atoi(value().c_str());
        else if (arg == "--contacts") o.contactCount = std::atoi(value().c_str());
        else if (arg == "--media") o.mediaDays = std::atoi(value().c_str());
        else if (arg == "--demo") o.demo = true;
        else if (arg == "--usb-root") o.usbRoot = value();
        else if (arg == "--adb-server-port") o.adbServerPort = std::atoi(value().c_str());
        else if (arg == "--companion-apk") o.companionApk = value();
        else if (arg == "--journal") o.journal = value();
        else if (arg == "--companion-version") o.companionVersion = std::atoi(value().c_str());
        else if (arg == "--install-failure") o.installFailures.push_back(value());
        else if (arg == "--adb-journal") o.adbJournal = value();
        else if (arg == "--aapt") o.aapt = value();
        else if (arg == "--control") o.control = value();
        else if (arg == "--removal-push-after") {
            const std::string ms = value();
            if (ms.empty() || ms.size() > 6 || !std::all_of(ms.begin(), ms.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
                return std::nullopt;
            o.removalPushAfter = std::atoi(ms.c_str());
        }
        else if (arg == "--usb-id") {
            if (!ParseUsbId(value(), o.usbVendor, o.usbProduct)) return std::nullopt;
        } else if (arg == "--usb-no-node") o.usbNode = false;
        else return std::nullopt;
    }
    if (!ValidPort(o.port) || !ValidPort(o.adbPort) || !ValidPort(o.adbServerPort)) return std::nullopt;
    if (!std::all_of(o.installFailures.begin(), o.installFailures.end(), ValidResultName)) return std::nullopt;
    return o;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The companion app counts as installed once this APK was pushed, and its link opens after the
// start broadcast.
// Any other APK is resolved by `other`, when given.
void AcceptCompanion(AdbPhone& phone, const std::string& apkPath,
                     std::function<std::optional<std::string>(const std::string&)> other = {}) {
    const std::string sha = Sha256Hex(ReadFile(apkPath));
    phone.SetPackageResolver([sha, other](const std::string& bytes) -> std::optional<std::string> {
        if (Sha256Hex(bytes) == sha) return kCompanionPackage;
        return other ? other(bytes) : std::nullopt;
    });
    phone.GateTcpPort(26187, kCompanionPackage, std::string(kCompanionPackage) + ".receiver.START_SERVER");
}

// A companion app of that version is installed already; its session reports the code.
void InstallCompanionVersion(PhoneModel& model, AdbPhone& phone, int versionCode) {
    const std::string code = std::to_string(versionCode);
    model.SetSessionContent(R"({"versionCode":)" + code + R"(,"versionName":")" + code + R"("})");
    phone.AddPackage(kCompanionPackage);
}

// Opens `journal` on `path` for appending; what it answers writes a line there, flushed at once.
std::function<void(const std::string&)> JournalTo(const std::string& path, std::ofstream& journal) {
    journal.open(path, std::ios::app);
    if (!journal) throw std::runtime_error("cannot write " + path);
    return [&journal](const std::string& line) { journal << line << '\n' << std::flush; };
}

// One USB phone whose serial is the adb daemon's, with the companion-capable interface.
SimUsbDevice UsbPhone(const Options& o, const std::string& serial) {
    SimUsbDevice device;
    device.vendorId = o.usbVendor;
    device.productId = o.usbProduct;
    device.node = o.usbNode;
    device.manufacturer = "Kesto";
    device.product = kDemoPhoneName;
    device.serial = serial;
    device.interfaces = {SimUsbInterface{0x06, 0x01, 0x01}, SimUsbInterface{0xff, 0x42, 0x01}};
    return device;
}

// The phone at port 2 of the tree's hub, taken out and put back on request.
class UsbSocket {
public:
    UsbSocket(const Options& o, const std::string& serial)
        : writer_(o.usbRoot), device_(UsbPhone(o, serial)), hub_(writer_.AddController(1, 0x1e31, 4)) {
        Plug();
    }
    void Plug() {
        if (name_.empty()) name_ = writer_.AddDevice(hub_, 2, device_);
    }
    void Unplug() {
        if (!name_.empty()) writer_.RemoveDevice(name_);
        name_.clear();
    }

private:
    SysfsWriter writer_;
    SimUsbDevice device_;
    std::string hub_;
    std::string name_;
};

void AnnouncePairing(const Options& o, uint16_t linkPort) {
    const auto colon = o.pair.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("--pair needs HOST:PORT");
    const auto answer = PostPairing(o.pair.substr(0, colon), static_cast<uint16_t>(std::atoi(o.pair.substr(colon + 1).c_str())),
                                    o.pairHost.empty() ? o.listen : o.pairHost, std::to_string(linkPort));
    std::cout << "pairing " << answer.status << " " << answer.body << std::endl;
}

// The control lines beyond the two signals of a cable: adb's view of the phone.
int AdbGoneSignal() { return SIGRTMIN; }
int AdbBackSignal() { return SIGRTMIN + 1; }

// Reads the control lines from the FIFO and raises the signal of each ("unplug" SIGUSR1, "plug"
// SIGUSR2, "adb-gone" and "adb-back" their real-time ones) for the main loop; ends with the
// process (the thread is detached, the FIFO held open for writing so that it never sees EOF).
void ReadControl(const std::string& fifo) {
    if (::mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + fifo);
    const int fd = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + fifo);
    std::thread([fd] {
        std::string line;
        char c = 0;
        while (::read(fd, &c, 1) == 1) {
            if (c != '\n') {
                if (line.size() < 64) line.push_back(c);
                continue;
            }
            if (line == "unplug") ::kill(::getpid(), SIGUSR1);
            else if (line == "plug") ::kill(::getpid(), SIGUSR2);
            else if (line == "adb-gone") ::kill(::getpid(), AdbGoneSignal());
            else if (line == "adb-back") ::kill(::getpid(), AdbBackSignal());
            line.clear();
        }
    }).detach();
}

void Serve(const Options& o, sigset_t& signals) {
    PhoneModel model = o.fixture.empty() ? PhoneModel() : PhoneModel::FromJsonFile(o.fixture);
    LinkServer server(model);
    // The demo phone, or a phone with that many generated contacts, answers the contacts commands.
    ContactsPhone contacts = o.demo ? DemoContacts() : ContactsPhone::Generated(std::max(o.contactCount, 0));
    std::ofstream journal;
    if (!o.journal.empty()) contacts.SetJournal(JournalTo(o.journal, journal));  // contacts stored and deleted
    SmsPhone sms;
    if (o.demo) {
        FillDemoMessages(sms);
        sms.Attach(server);
    }
    // Pictures over that many days, videos and songs answer the media pages; on the demo phone they
    // are files of its storage, which the file manager browses.
    MediaPhone media;
    const int mediaDays = o.mediaDays > 0 ? o.mediaDays : (o.demo ? kDemoMediaDays : 0);
    if (mediaDays > 0) FillDemoMedia(media, model, std::min(mediaDays, 28), o.demo ? kDemoSdRoot : "/sdcard");
    FileTreePhone files;
    DemoStorage storage(model, files, media);
    if (o.demo) {
        FillDemoFiles(storage, kDemoSdRoot);
        storage.Attach(server);
    }
    // The demo phone's apps answer the apps page.
    AppsModel apps;
    if (o.demo) FillDemoApps(apps);
    if (o.demo) {
        int userApps = 0;
        for (const SimApp& app : apps.Apps()) userApps += app.system ? 0 : 1;
        NameDemoPhone(model, DemoCounts{static_cast<int>(media.PictureCount()), static_cast<int>(media.VideoCount()),
                                        static_cast<int>(media.SongCount()), userApps});
    }
    server.SetRequestHook(o.demo ? storage.Hook(media.Hook(contacts.Hook(sms.Hook(files.Hook(apps.Hook())))))
                                 : media.Hook(contacts.Hook(LinkServer::RequestHook{})));
    const uint16_t linkPort = server.Listen(o.listen, static_cast<uint16_t>(o.port));
    std::cout << "link-port " << linkPort << std::endl;
    AdbPhone adbPhone;
    if (o.demo) DressDemoPhone(adbPhone);
    // The demo phone's installs over adb read the APK for its package.
    std::function<std::optional<std::string>(const std::string&)> resolver;
    if (o.demo && !o.aapt.empty()) {
        resolver = [aapt = o.aapt](const std::string& bytes) -> std::optional<std::string> {
            if (auto facts = ReadApkFacts(aapt, bytes)) return facts->package;
            return std::nullopt;
        };
    }
    if (!o.companionApk.empty()) AcceptCompanion(adbPhone, o.companionApk, resolver);
    else if (resolver) adbPhone.SetPackageResolver(resolver);
    if (o.demo) JoinDemoPackages(adbPhone, apps, server, o.aapt, kCompanionPackage);
    if (o.removalPushAfter >= 0)
        adbPhone.SetRemovalTold(AdbPhone::RemovalTold::AfterAnswer, std::chrono::milliseconds(o.removalPushAfter));
    if (o.companionVersion) InstallCompanionVersion(model, adbPhone, *o.companionVersion);
    for (const std::string& name : o.installFailures) adbPhone.QueueInstallAnswer("Failure [" + name + "]");
    std::ofstream adbJournal;
    if (!o.adbJournal.empty()) adbPhone.SetShellJournal(JournalTo(o.adbJournal, adbJournal));  // shell commands
    AdbDaemon adbDaemon(adbPhone, static_cast<uint16_t>(o.adbPort));
    adbDaemon.MapTcpPort(26187, linkPort);
    std::cout << "adb-port " << adbDaemon.port() << std::endl;
    const std::string serial = adbDaemon.serial();
    std::unique_ptr<UsbSocket> usb;
    if (!o.usbRoot.empty()) usb = std::make_unique<UsbSocket>(o, serial);
    std::unique_ptr<AdbServerRegistrar> registrar;
    // adb finds the phone while it is plugged in and its adb side has not gone.
    bool plugged = true, adbGone = false;
    auto registerPhone = [&] {
        if (o.adbServerPort > 0 && plugged && !adbGone && !registrar)
            registrar = std::make_unique<AdbServerRegistrar>(static_cast<uint16_t>(o.adbServerPort), serial);
    };
    // The adb server loses the phone and the link's connections through it end.
    auto dropFromAdb = [&] {
        registrar.reset();
        if (o.adbServerPort > 0) {
            std::string reply;
            AdbHostRequest(static_cast<uint16_t>(o.adbServerPort), "host:disconnect:" + serial, reply, true);
        }
        server.CloseChannels();
    };
    registerPhone();
    if (!o.pair.empty()) AnnouncePairing(o, linkPort);
    if (!o.control.empty()) ReadControl(o.control);
    std::cout << "ready" << std::endl;
    for (;;) {
        int received = 0;
        sigwait(&signals, &received);
        if (received == SIGUSR1) {
            // The cable is pulled: the device leaves the tree and adb loses it.
            if (usb) usb->Unplug();
            plugged = false;
            dropFromAdb();
            std::cout << "unplugged" << std::endl;
        } else if (received == SIGUSR2) {
            if (usb) usb->Plug();
            plugged = true;
            registerPhone();
            std::cout << "plugged" << std::endl;
        } else if (received == AdbGoneSignal()) {
            // The device stays on the tree; adb no longer finds it.
            adbGone = true;
            dropFromAdb();
            std::cout << "adb-gone" << std::endl;
        } else if (received == AdbBackSignal()) {
            adbGone = false;
            registerPhone();
            std::cout << "adb-back" << std::endl;
        } else {
            break;
        }
    }
    registrar.reset();
    adbDaemon.Stop();
    server.Stop();
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = Parse(argc, argv);
    if (!options) return Usage();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    sigaddset(&signals, AdbGoneSignal());
    sigaddset(&signals, AdbBackSignal());
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        Serve(*options, signals);
    } catch (const std::exception& e) {
        std::cerr << "phonesim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
