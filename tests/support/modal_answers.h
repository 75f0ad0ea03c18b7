#pragma once
// Answers modal windows in headless tests as a user would. Answers are queued per window class;
// whenever a window of that class has the focus (a modal window takes it when its loop starts)
// and has not been answered yet, it takes the next answer: press a named button (a click at its
// centre), close it the way the window manager's close button does (Alt+F4), or let it run until
// a given message has been posted to it and then close it. Every answered window is recorded
// with the text of its "dialogText" control, so tests read what a message box said.
//
//     kesto::test::ModalAnswers answers;
//     answers.PressButton(L"PopupDialog", L"btnYes");
//     ... code under test shows a PopupDialog modally ...
//     EXPECT_EQ(answers.PopupTexts(), (std::vector<std::wstring>{L"下载升级文件失败，请检查网络！"}));

#include "platform/ui/UIlib.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kesto::test {

class ModalAnswers {
public:
    struct Shown {
        std::wstring windowClass;
        std::wstring text;  // the "dialogText" control's text (empty when there is none)
        bool outlived = false;  // CloseAfterEvent: the window was still open a moment after the event
    };

    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers&) = delete;
    ModalAnswers& operator=(const ModalAnswers&) = delete;

    void PressButton(const std::wstring& windowClass, const std::wstring& buttonName);
    void Close(const std::wstring& windowClass);
    // Watches from the moment the window has the focus: for replies of workers and timers.
    void CloseAfterMessage(const std::wstring& windowClass, DuiLib::UINT message);
    // Runs `event` (the phone goes, say) once the window has the focus, records a moment later
    // whether the window is still open (Shown::outlived), then closes it if it is.
    void CloseAfterEvent(const std::wstring& windowClass, std::function<void()> event);

    const std::vector<Shown>& Answered() const { return answered_; }
    // The texts of the message boxes (class "PopupDialog") answered, in order.
    std::vector<std::wstring> PopupTexts() const;
    // Answers still waiting for their window.
    size_t Pending() const;

private:
    struct Answer {
        enum Kind { kPress, kClose, kCloseAfterMessage, kCloseAfterEvent } kind;
        std::wstring button;
        DuiLib::UINT message = 0;
        std::function<void()> event{};
    };
    class MessageWatch;
    struct LaterLook;

    static int OnTick(void* self);
    void Tick();
    void Take(DuiLib::HWND hWnd, Answer answer);
    void Press(DuiLib::HWND hWnd, DuiLib::CPaintManagerUI& pm, const std::wstring& button);

    std::map<std::wstring, std::deque<Answer>> queued_;
    std::set<DuiLib::HWND> seen_;
    std::vector<std::unique_ptr<MessageWatch>> watches_;
    std::vector<Shown> answered_;
    std::vector<std::unique_ptr<LaterLook>> looks_;
    unsigned source_ = 0;
};

}  // namespace kesto::test
