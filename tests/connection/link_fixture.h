/*
 * Starts a phone server, a message bus and a connection manager for each link test and takes them
 * down again. The server must listen before the manager is made, because MakeManager passes on the
 * port it got. The bus serves both as message handler and as main window poster, so tests wait on
 * it for what the link posts. A separate listener collects the events of one request as strings,
 * under a mutex, to be compared as a list.
 */
#pragma once
// A connection manager pointed at a simulated phone on loopback, with a recording message bus.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "connection/socket/device_connection_manager.h"
#include "phonesim/link/link_server.h"
#include "phonesim/model/phone_model.h"
#include "support/recording_bus.h"
#include "support/wait_until.h"

namespace kesto::test {

inline kesto::connection::LinkSettings FastLinkSettings() {
    kesto::connection::LinkSettings settings;
    settings.connectDeadline = std::chrono::seconds(10);
    settings.reconnectDelay = std::chrono::milliseconds(200);
    settings.requestConnectTimeout = std::chrono::seconds(5);
    settings.requestIdleTimeout = std::chrono::seconds(20);
    return settings;
}

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<kesto::phonesim::LinkServer>(model);
        port = server->Listen();
        kesto::connection::SetMainWindowPoster(&bus);
        MakeManager(FastLinkSettings());
    }

    void TearDown() override {
        // The manager goes first, while the server it talks to and the bus it posts to still
        // exist.
        manager.reset();
        server->Stop();
        kesto::connection::SetMainWindowPoster(nullptr);
    }

    void MakeManager(const kesto::connection::LinkSettings& settings) {
        // Tests call this again to change the settings, so the old manager must be gone before its
        // successor is set up.
        manager.reset();
        names.assign(kesto::connection::DataChannelNames().begin(),
                     kesto::connection::DataChannelNames().end());
        manager = std::make_unique<kesto::connection::DeviceConnectionManager>(names, settings);
        manager->SetMessageHandler(&bus);
        manager->SetAddress("127.0.0.1", port);
    }

    // Starts every channel and waits until the link is connected.
    // Starts every channel and waits until the link is connected and the phone has taken every
    // channel reply.
    bool ConnectAll() {
        // The server's list keeps growing over reconnects, so the wait below needs the count from
        // before. A second connect in one test waits for 11 + 11 = 22.
        const size_t opened = server->OpenedChannels().size();
        manager->StartAllConnections();
        // An lParam of 0 is the event for the whole link; the events of single channels carry a
        // name there.
        return bus.WaitForMessage(kesto::WM_SOCKET_CONNECTION_EVENT,
                                  kesto::SOCKET_CONNECTED, 0) &&
               manager->IsConnected() &&
               server->WaitForChannels(opened + names.size(), std::chrono::seconds(10));
    }

    static bool Eventually(const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return WaitUntil(done, limit, std::chrono::milliseconds(5));
    }

    kesto::phonesim::PhoneModel model;
    std::unique_ptr<kesto::phonesim::LinkServer> server;
    uint16_t port = 0;
    RecordingBus bus;
    std::deque<std::string> names;
    std::unique_ptr<kesto::connection::DeviceConnectionManager> manager;
};

// Records the transfer events of a request.
class RecordingTransferListener : public kesto::connection::ITransferListener {
public:
    void OnTransferStarted() override { Add("started"); }
    void OnTransferProgress(uint64_t, uint64_t transferred, int32_t) override {
        std::lock_guard<std::mutex> g(mutex);
        // Progress stays out of `events`, so the lists that tests compare do not depend on how
        // often it is reported.
        lastProgress = transferred;
        ++progressCalls;
    }
    void OnTransferFailed() override { Add("failed"); }
    void OnTransferSucceeded() override { Add("succeeded"); }
    void OnTransferFinished(int32_t code) override { Add("finished:" + std::to_string(code)); }
    void OnTransferPaused() override { Add("paused"); }
    void OnTransferResumed() override { Add("resumed"); }
    void OnTransferCanceled() override { Add("canceled"); }

    std::vector<std::string> Events() {
        // Returns a copy made under the lock, so the caller can compare it while events still
        // arrive.
        std::lock_guard<std::mutex> g(mutex);
        return events;
    }

    std::mutex mutex;
    std::vector<std::string> events;
    uint64_t lastProgress = 0;
    int progressCalls = 0;

private:
    void Add(std::string e) {
        std::lock_guard<std::mutex> g(mutex);
        events.push_back(std::move(e));
    }
};

}  // namespace kesto::test
