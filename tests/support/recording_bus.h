#pragma once
// A recording stand-in for the program's window-message bus and the error report: it keeps every
// posted message (id, wParam, lParam) and every report, and lets a test wait for one. Owned
// payloads stay with the recorded message (lParam is their address) until Clear or destruction.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connection/bus/window_messages.h"

namespace kesto::test {

struct PostedMessage {
    PostedMessage(uint32_t m = 0, int32_t w = 0, intptr_t l = 0,
                  std::shared_ptr<kesto::connection::WindowPayload> p = nullptr)
        : message(m), wParam(w), lParam(l), payload(std::move(p)) {}

    uint32_t message = 0;
    int32_t wParam = 0;
    intptr_t lParam = 0;
    std::shared_ptr<kesto::connection::WindowPayload> payload;  // null for a plain lParam

    // The owned payload when it is a T (null otherwise).
    template <class T>
    const T* Payload() const {
        return payload ? payload->As<T>() : nullptr;
    }
    bool operator==(const PostedMessage& o) const {
        return message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

class RecordingBus : public kesto::connection::IWindowsMessageHandler,
                     public kesto::connection::IMainWindowPoster {
public:
    void PostWindowMessage(uint32_t message, int32_t wParam, intptr_t lParam) override;
    void PostWindowMessage(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;
    bool PostToMainWindow(uint32_t message, int32_t wParam, intptr_t lParam) override;
    bool PostToMainWindow(uint32_t message, int32_t wParam, kesto::connection::WindowPayload payload) override;

    std::vector<PostedMessage> Messages() const;
    // Messages with this id, in posting order.
    std::vector<PostedMessage> Messages(uint32_t message) const;
    void Clear();
    // Waits until `done` holds for the recorded messages, at most `timeout`; returns whether it held.
    bool WaitFor(const std::function<bool(const std::vector<PostedMessage>&)>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Waits for a message with this id and wParam (and lParam when given).
    bool WaitForMessage(uint32_t message, int32_t wParam, std::optional<intptr_t> lParam = std::nullopt,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void Record(PostedMessage posted);
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<PostedMessage> messages_;
};

class RecordingErrorReporter : public kesto::connection::IErrorReporter {
public:
    struct Report {
        int32_t code;
        std::string text;
    };
    void ReportErrorToServer(int32_t code, const char* text) override;
    std::vector<Report> Reports() const;

private:
    mutable std::mutex mutex_;
    std::vector<Report> reports_;
};

}  // namespace kesto::test
