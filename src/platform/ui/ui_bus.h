#pragma once
// The window-message bus: integer window handles from a process-wide registry, messages posted
// from any thread into the UI thread's queue, synchronous sends, and owning envelopes for heap
// payloads carried in lParam.
//
// Handles are never reused within a run, so IsWindow of a closed window stays false.
// A payload posted with PostMessageOwned belongs to the queue until the receiver takes it with
// TakePayload during dispatch; a payload that is never taken, or whose window is gone, is freed
// by its envelope. Posting the lParam of the message being dispatched again (forwarding) moves
// its envelope along with it.

#include "platform/ui/ui_types.h"

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace DuiLib {

// The receiving side of a registered window.
class IWindowMessageSink {
public:
    virtual ~IWindowMessageSink() = default;
    // posted: the message came through the queue (pre-message filters apply); false for sends.
    virtual LRESULT DispatchWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam, bool posted) = 0;
};

namespace bus {
HWND RegisterWindow(const std::wstring& className, const std::wstring& title, IWindowMessageSink* sink);
// Forgets the window (on the UI thread): later posts fail, queued messages are dropped and their
// payloads freed.
void UnregisterWindow(HWND hWnd);
void SetWindowTitle(HWND hWnd, const std::wstring& title);
std::wstring GetWindowTitle(HWND hWnd);
std::wstring GetWindowClass(HWND hWnd);
void SetWindowParent(HWND hWnd, HWND parent);

// Marks the calling thread as the UI thread (the first window registration does it too).
void SetUIThread();
bool IsUIThread();

// Dispatches every queued message (including those posted meanwhile); true when any ran.
bool PumpPendingMessages();
// Called (on the UI thread) whenever PumpPendingMessages has run the queue dry; answers whether it
// queued more. The headless backend posts here the paints it holds back to the next frame.
void SetDrainedHandler(bool (*drained)());
// Number of queued messages (for tests, on the UI thread).
size_t PendingCount();
// Called (from any thread) whenever a message is queued, so the loop can wake up.
void SetWakeHandler(std::function<void()> wake);

// Type-erased payload envelope. Other layers' envelopes are delivered by wrapping them in one
// (the object's address, its type and the hand-over are all the queue needs).
struct Payload {
    virtual ~Payload() = default;
    virtual void* Get() = 0;
    virtual const std::type_info& Type() const = 0;
    // Gives up the object (a `Type()` object) to the caller.
    virtual void* Release() = 0;
};
template <class T>
struct TypedPayload : Payload {
    explicit TypedPayload(std::unique_ptr<T> p) : value(std::move(p)) {}
    void* Get() override { return value.get(); }
    const std::type_info& Type() const override { return typeid(T); }
    void* Release() override { return value.release(); }
    std::unique_ptr<T> value;
};
bool PostEnvelope(HWND hWnd, UINT msg, WPARAM wParam, std::unique_ptr<Payload> payload);
Payload* FindCurrentPayload(LPARAM lParam);
std::unique_ptr<Payload> ReleaseCurrentPayload(LPARAM lParam);
}  // namespace bus

bool IsWindow(HWND hWnd);
HWND FindWindow(LPCTSTR className, LPCTSTR title);
HWND GetParent(HWND hWnd);

// Queues a message for the window's UI thread; false when the window does not exist.
bool PostMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Queues a message whose lParam points to a heap object owned by the queue. On failure the
// object is freed at once.
template <class T>
bool PostMessageOwned(HWND hWnd, UINT msg, WPARAM wParam, std::unique_ptr<T> payload) {
    return bus::PostEnvelope(hWnd, msg, wParam, std::make_unique<bus::TypedPayload<T>>(std::move(payload)));
}

// Takes the heap payload of the message being dispatched on this thread. Null when lParam is
// not an owned payload of a message in dispatch (or was taken already).
template <class T>
std::unique_ptr<T> TakePayload(LPARAM lParam) {
    std::unique_ptr<bus::Payload> env = bus::ReleaseCurrentPayload(lParam);
    if (!env || !env->Get() || env->Type() != typeid(T)) return nullptr;  // wrong type: the envelope frees it
    return std::unique_ptr<T>(static_cast<T*>(env->Release()));
}

// Dispatches synchronously on the UI thread (waits for it when called from another thread).
LRESULT SendMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Ends the current RunMessageLoop with the given exit code.
void PostQuitMessage(int exitCode);

// Runs the UI loop (GLib main context) until PostQuitMessage; answers the exit code.
int RunMessageLoop();
// One iteration of the UI loop; may block when asked to and no queued message was dispatched.
bool RunLoopIteration(bool mayBlock);

}  // namespace DuiLib
