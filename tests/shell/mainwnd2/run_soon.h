#pragma once
// Runs work as a message of its own on the UI thread's queue instead of inside the current script
// step: a step that opens a modal dialog must not hold the script's timer, which answers the
// dialog, and the script waits for the message like for any other.

#include "platform/ui/UIlib.h"

#include <functional>
#include <memory>

namespace kesto::test {

class ScriptSink : public DuiLib::IWindowMessageSink {
public:
    DuiLib::LRESULT DispatchWindowMessage(DuiLib::UINT, DuiLib::WPARAM, DuiLib::LPARAM lParam, bool) override {
        if (auto work = DuiLib::TakePayload<std::function<void()>>(lParam)) (*work)();
        return 0;
    }
};

inline void RunSoon(std::function<void()> work) {
    static ScriptSink sink;
    static const DuiLib::HWND window = DuiLib::bus::RegisterWindow(L"TestScriptSink", L"", &sink);
    DuiLib::PostMessageOwned(window, DuiLib::WM_USER + 0x7E1, 0, std::make_unique<std::function<void()>>(std::move(work)));
}

}  // namespace kesto::test
