// demoservices: the demo's stand-ins of the operator's web services (see demo_services.h). Writes
// the services.ini that points the program at them, prints "ready" and serves until SIGINT or
// SIGTERM.
#include <pthread.h>
#include <signal.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "demoservices/demo_services.h"

namespace {

// Parse returns one of these only with all eight fields filled, so main can use them without
// checking for empty ones.
struct Options {
    kesto::demo::DemoServicesSettings settings;
    std::string shippedIni;
    std::string iniOut;
};

int Usage() {
    std::cerr << "usage: demoservices --pages DIR --aapt FILE --framework-res FILE --icon FILE --work DIR "
                 "--songs DIR --services-ini SHIPPED --write-ini FILE\n";
    return 2;
}

// Reads the arguments as flag and value pairs. A flag with no value after it or an unknown flag
// fails the whole parse; a repeated flag keeps its last value, and an empty value counts as a
// missing flag.
std::optional<Options> Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (arg == "--pages") o.settings.pages = value;
        else if (arg == "--aapt") o.settings.aapt = value;
        else if (arg == "--framework-res") o.settings.frameworkRes = value;
        else if (arg == "--icon") o.settings.icon = value;
        else if (arg == "--work") o.settings.work = value;
        else if (arg == "--songs") o.settings.songs = value;
        else if (arg == "--services-ini") o.shippedIni = value;
        else if (arg == "--write-ini") o.iniOut = value;
        else return std::nullopt;
    }
    if (o.settings.pages.empty() || o.settings.aapt.empty() || o.settings.frameworkRes.empty() ||
        o.settings.icon.empty() || o.settings.work.empty() || o.settings.songs.empty() || o.shippedIni.empty() ||
        o.iniOut.empty())
        return std::nullopt;
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = Parse(argc, argv);
    if (!options) return Usage();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before DemoServices exists, because threads inherit the mask of the thread that
    // creates them. A SIGTERM that comes during set-up stays pending until sigwait takes it,
    // instead of ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        std::ifstream shipped(options->shippedIni, std::ios::binary);
        if (!shipped) throw std::runtime_error("cannot read " + options->shippedIni);
        const std::string text{std::istreambuf_iterator<char>(shipped), {}};
        kesto::demo::DemoServices services(options->settings);
        std::ofstream ini(options->iniOut, std::ios::binary | std::ios::trunc);
        ini << services.ServicesIni(text);
        // Closed before the check, since buffered text may reach the disk only here and a full
        // disk would otherwise go unnoticed.
        ini.close();
        if (!ini) throw std::runtime_error("cannot write " + options->iniOut);
        services.StoreListJson();  // the new apps' APKs, built before the first visit
        // Printed only after the ini is written and the store list is built, so whoever waits for
        // "ready" can use both. std::endl flushes it through a pipe.
        std::cout << "assistant-server " << services.AssistantServer() << "\n"
                  << "music " << services.MusicOrigin() << "\n"
                  << "im " << services.ImOrigin() << "\n"
                  << "ready" << std::endl;
        int received = 0;
        // Holds `services` alive until a signal comes; leaving the try block then destroys it
        // before main returns 0.
        sigwait(&signals, &received);
    } catch (const std::exception& e) {
        std::cerr << "demoservices: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
