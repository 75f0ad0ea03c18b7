#pragma once
// Plays the main window for the USB device manager's tests: records every message (dropping the
// payloads, so no phone record outlives its test), and on an attached phone resumes the manager
// and runs the arrival on a worker thread, as the window does. Posting never blocks.

#include <mutex>
#include <thread>
#include <vector>

#include "connection/usb/adb_connection.h"
#include "support/recording_bus.h"

namespace kesto::test {

class MainWindowStandIn : public kesto::connection::IWindowsMessageHandler,
                          public kesto::connection::IMainWindowPoster {
public:
    RecordingBus bus;

    ~MainWindowStandIn() { Join(); }

    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override { Handle(message, wParam, lParam); }
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override {
        Handle(message, wParam, payload ? 1 : 0);
    }
    bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) override {
        Handle(message, wParam, lParam);
        return true;
    }
    bool PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override {
        Handle(message, wParam, payload ? 1 : 0);
        return true;
    }
    void Join() {
        std::vector<std::thread> all;
        {
            std::lock_guard lock(mutex_);
            all.swap(workers_);
        }
        for (auto& t : all) t.join();
    }
    std::size_t Count(int32_t code) {
        std::size_t n = 0;
        for (const auto& m : bus.Messages(kesto::WM_ADB_DEVICE_EVENT)) n += m.wParam == code;
        return n;
    }
    // The 2525 codes in posting order, without the phone frame (30).
    std::vector<int32_t> Codes() {
        std::vector<int32_t> codes;
        for (const auto& m : bus.Messages(kesto::WM_ADB_DEVICE_EVENT)) {
            if (m.wParam != kesto::connection::ADB_DEVICE_SHELL) codes.push_back(m.wParam);
        }
        return codes;
    }

private:
    void Handle(uint32_t message, int32_t wParam, intptr_t lParam) {
        using namespace kesto::connection;
        bus.PostWindowMessage(message, wParam, lParam ? 1 : 0);
        if (message == WM_ADB_DEVICE_EVENT && wParam == ADB_DEVICE_ATTACHED) {
            std::lock_guard lock(mutex_);
            workers_.emplace_back([] {
                AdbConnection::getInstance().resumeAdbConnections();
                AdbDevicePtr first = AdbDeviceList::getInstance().getFirstDevice();
                AdbConnection::getInstance().handleUsbIn(first);
                AdbConnection::getInstance().loadDeviceShell(first);
            });
        }
    }

    std::mutex mutex_;
    std::vector<std::thread> workers_;
};

}  // namespace kesto::test
