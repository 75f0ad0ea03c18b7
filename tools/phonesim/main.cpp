// phonesim: the simulated phone for tests, benchmarks and demos.
//
//   phonesim [--fixture phone.json] [--listen 127.0.0.1] [--port N]
//            [--pair http-host:port [--pair-host H]] [--adb-port N] [--contacts N] [--media DAYS]
//
// Listens for the PC's link connections (an ephemeral port unless --port is given), prints
// "link-port <N>" on standard output, optionally announces itself to the PC's Wi-Fi pairing
// endpoint, and serves until it is ended (SIGINT or SIGTERM). Its adb daemon listens on loopback
// ("adb-port <N>"; register it with "adb connect 127.0.0.1:<N>"); tcp:26187 reaches the link.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>

#include "phonesim/adb/adb_daemon.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/link/link_server.h"
#include "phonesim/link/pairing_client.h"
#include "phonesim/media/media_phone.h"
#include "phonesim/model/phone_model.h"

namespace {

int Usage() {
    std::cerr << "usage: phonesim [--fixture FILE] [--listen ADDRESS] [--port N] [--pair HOST:PORT "
                 "[--pair-host H]] [--adb-port N] [--contacts N] [--media DAYS]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string fixture, listen = "127.0.0.1", pair, pairHost;
    int port = 0, adbPort = 0, contactCount = 0, mediaDays = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--fixture")
            fixture = value();
        else if (arg == "--listen")
            listen = value();
        else if (arg == "--port")
            port = std::atoi(value().c_str());
        else if (arg == "--pair")
            pair = value();
        else if (arg == "--pair-host")
            pairHost = value();
        else if (arg == "--adb-port")
            adbPort = std::atoi(value().c_str());
        else if (arg == "--contacts")
            contactCount = std::atoi(value().c_str());
        else if (arg == "--media")
            mediaDays = std::atoi(value().c_str());
        else
            return Usage();
    }
    if (port < 0 || port > 65535 || adbPort < 0 || adbPort > 65535) return Usage();

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    try {
        kesto::phonesim::PhoneModel model = fixture.empty()
                                                ? kesto::phonesim::PhoneModel()
                                                : kesto::phonesim::PhoneModel::FromJsonFile(fixture);
        kesto::phonesim::LinkServer server(model);
        // A phone with that many generated contacts answers the contacts commands.
        kesto::phonesim::ContactsPhone contacts =
            kesto::phonesim::ContactsPhone::Generated(std::max(contactCount, 0));
        // Pictures over that many days, videos and songs answer the media pages.
        kesto::phonesim::MediaPhone media;
        if (mediaDays > 0) kesto::phonesim::FillDemoMedia(media, model, std::min(mediaDays, 28));
        server.SetRequestHook(media.Hook(contacts.Hook()));
        const uint16_t linkPort = server.Listen(listen, static_cast<uint16_t>(port));
        std::cout << "link-port " << linkPort << std::endl;
        kesto::phonesim::AdbPhone adbPhone;
        kesto::phonesim::AdbDaemon adbDaemon(adbPhone, static_cast<uint16_t>(adbPort));
        adbDaemon.MapTcpPort(26187, linkPort);
        std::cout << "adb-port " << adbDaemon.port() << std::endl;
        if (!pair.empty()) {
            const auto colon = pair.rfind(':');
            if (colon == std::string::npos) return Usage();
            const auto answer = kesto::phonesim::PostPairing(
                pair.substr(0, colon), static_cast<uint16_t>(std::atoi(pair.substr(colon + 1).c_str())),
                pairHost.empty() ? listen : pairHost, std::to_string(linkPort));
            std::cout << "pairing " << answer.status << " " << answer.body << std::endl;
        }
        int received = 0;
        sigwait(&signals, &received);
        adbDaemon.Stop();
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "phonesim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
