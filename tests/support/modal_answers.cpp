/*
 * Answers modal windows from a GLib timer, which fires while a modal loop runs the main context.
 * Each tick looks at the focused window and takes the front answer queued for its class; Take
 * records the window, then acts. Buttons are pressed by injected mouse input, while closes are
 * posted as SC_CLOSE. Delayed closes live in watches_ and looks_, whose objects must outlast their
 * filter or timer, so the destructor ends those first.
 */
#include "support/modal_answers.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace kesto::test {

using namespace DuiLib;

// Watches a window's posted messages for one message id, then closes the window (after the
// message itself was handled: the close is posted behind it).
class ModalAnswers::MessageWatch : public IMessageFilterUI {
public:
    MessageWatch(HWND hWnd, CPaintManagerUI& pm, UINT message) : hWnd_(hWnd), pm_(&pm), message_(message) {
        pm.AddPreMessageFilter(this);
    }
    ~MessageWatch() override {
        // The paint manager may go with its window, so pm_ is touched only while the handle is
        // still a window.
        if (IsWindow(hWnd_)) pm_->RemovePreMessageFilter(this);
    }
    LRESULT MessageHandler(UINT uMsg, WPARAM, LPARAM, bool& handled) override {
        // Left unhandled so that the window still processes the message itself.
        handled = false;
        // closing_ keeps a repeated message from posting a second close.
        if (uMsg == message_ && !closing_) {
            closing_ = true;
            PostMessage(hWnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        return 0;
    }

private:
    HWND hWnd_;
    CPaintManagerUI* pm_;
    UINT message_;
    bool closing_ = false;
};

// The look a moment after an event: is the window still open?
struct ModalAnswers::LaterLook {
    ModalAnswers* answers;
    HWND hWnd;
    // An index into answered_, not a pointer, because a later push_back may move the elements.
    size_t shown;
    unsigned source = 0;

    static int OnTime(void* data) {
        auto* look = static_cast<LaterLook*>(data);
        // Returning G_SOURCE_REMOVE ends this source, so its id is cleared to keep the destructor
        // from removing it again.
        look->source = 0;
        const bool open = IsWindow(look->hWnd);
        look->answers->answered_[look->shown].outlived = open;
        if (open) PostMessage(look->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return G_SOURCE_REMOVE;
    }
};

ModalAnswers::ModalAnswers() { source_ = g_timeout_add(2, reinterpret_cast<GSourceFunc>(&ModalAnswers::OnTick), this); }

ModalAnswers::~ModalAnswers() {
    g_source_remove(source_);
    for (const auto& look : looks_)
        if (look->source) g_source_remove(look->source);
    watches_.clear();
}

void ModalAnswers::PressButton(const std::wstring& windowClass, const std::wstring& buttonName) {
    queued_[windowClass].push_back(Answer{Answer::kPress, buttonName, 0});
}

void ModalAnswers::Close(const std::wstring& windowClass) { queued_[windowClass].push_back(Answer{Answer::kClose, L"", 0}); }

void ModalAnswers::CloseAfterMessage(const std::wstring& windowClass, UINT message) {
    queued_[windowClass].push_back(Answer{Answer::kCloseAfterMessage, L"", message});
}

void ModalAnswers::CloseAfterEvent(const std::wstring& windowClass, std::function<void()> event) {
    queued_[windowClass].push_back(Answer{Answer::kCloseAfterEvent, L"", 0, std::move(event)});
}

std::vector<std::wstring> ModalAnswers::PopupTexts() const {
    std::vector<std::wstring> texts;
    for (const Shown& shown : answered_)
        if (shown.windowClass == L"PopupDialog") texts.push_back(shown.text);
    return texts;
}

size_t ModalAnswers::Pending() const {
    size_t n = 0;
    for (const auto& [cls, answers] : queued_) n += answers.size();
    return n;
}

int ModalAnswers::OnTick(void* self) {
    static_cast<ModalAnswers*>(self)->Tick();
    return G_SOURCE_CONTINUE;
}

void ModalAnswers::Tick() {
    const HWND focus = GetFocus();
    // A handle in seen_ takes no second answer, even when more are queued for its class.
    if (!focus || !IsWindowVisible(focus) || seen_.count(focus)) return;
    auto it = queued_.find(bus::GetWindowClass(focus));
    if (it == queued_.end() || it->second.empty()) return;
    Answer answer = it->second.front();
    it->second.pop_front();
    seen_.insert(focus);
    Take(focus, answer);
}

void ModalAnswers::Take(HWND hWnd, Answer answer) {
    CWindowWnd* window = CWindowWnd::FromHandle(hWnd);
    CPaintManagerUI* pm = window ? window->GetPaintManager() : nullptr;
    CControlUI* text = pm ? pm->FindControl(L"dialogText") : nullptr;
    // The text is read before the answer acts, since that may end the window.
    answered_.push_back(Shown{bus::GetWindowClass(hWnd), text ? std::wstring(text->GetText()) : std::wstring()});
    // Without a paint manager, a press or a message watch falls through to the plain close.
    if (answer.kind == Answer::kPress && pm) Press(hWnd, *pm, answer.button);
    else if (answer.kind == Answer::kCloseAfterMessage && pm)
        watches_.push_back(std::make_unique<MessageWatch>(hWnd, *pm, answer.message));
    else if (answer.kind == Answer::kCloseAfterEvent) {
        if (answer.event) answer.event();
        // A window the event closes has gone by then: its close was posted at once.
        auto look = std::make_unique<LaterLook>(LaterLook{this, hWnd, answered_.size() - 1});
        // The 100 ms give a close posted by the event time to take effect before the look.
        look->source = g_timeout_add(100, reinterpret_cast<GSourceFunc>(&LaterLook::OnTime), look.get());
        looks_.push_back(std::move(look));
    } else PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void ModalAnswers::Press(HWND hWnd, CPaintManagerUI& pm, const std::wstring& button) {
    pm.LayoutIfNeeded();
    CControlUI* control = pm.FindControl(button.c_str());
    if (!control || !control->IsVisible() || !control->IsEnabled()) {
        // Closing after the failure keeps the modal loop from waiting for an answer that was
        // already used up.
        ADD_FAILURE() << "modal window " << WideToUtf8(bus::GetWindowClass(hWnd)) << " has no visible button "
                      << WideToUtf8(button) << "; closed instead";
        PostMessage(hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    const RECT& rc = control->GetPos();
    // With left 100, right 180, top 40 and bottom 70 the click lands at (140, 55).
    POINT centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
    InjectButtonPress(hWnd, centre, false);
    InjectInput(hWnd, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
}

}  // namespace kesto::test
