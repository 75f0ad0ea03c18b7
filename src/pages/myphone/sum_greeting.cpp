/*
 * Runs the greeting area of the summary page: motto, date, festival, solar term and the like,
 * comment and warm-tips buttons. Init binds the controls and starts a worker that fetches the
 * greeting; its reply comes back as a window message, and HandleMessage shows it on the UI thread.
 * Like requests take the same route through passport workers and answer with a result code and a
 * like state. The network functions are static and get their inputs by value or from the login
 * singleton, so they touch no control or member. Account changes restart the fetch or restore the
 * signed-out look.
 */
#include "pages/myphone/sum_greeting.h"

#include <limits>
#include <sstream>

#include "cloud/passport/login.h"
#include "connection/bus/window_message_ids.h"
#include "connection/driver/cloud_driver_manager.h"
#include "foundation/http/curl_request.h"
#include "foundation/log.h"
#include "pages/myphone/greeting_texts.h"
#include "pages/myphone/page_helpers.h"
#include "platform/os/encoding.h"
#include "shell/app/post_helpers.h"
#include "shell/dialogs/comment_dialog.h"
#include "shell/dialogs/login_dialog.h"
#include "shell/dialogs/passport_workers.h"
#include "shell/dialogs/warm_tips_dialog.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {

// These codes travel in wParam of ASYNC_UM_LIKE_RESULT. The like state in lParam is read only with
// kLikeSucceeded.
constexpr int kLikeSucceeded = 100;
constexpr int kLikeFailed = 101;
// Also serves as state: OnLikeClick compares the button's text with it to choose between liking
// and taking the like back.
constexpr const wchar_t* kLikeText = L"点赞";

std::wstring Wide(const std::string& utf8) { return platform::DecodeToWide(utf8, platform::Charset::Utf8); }

// The operation interface's address; empty (and logged) when none is configured.
std::string Server() {
    std::string server = connection::AssistantServerAddress();
    if (server.empty()) KLOG_DEBUG("no assistant server configured for the summary greeting");
    return server;
}

// The greeting's user: the signed-in user's PassID when there is a user record, else the account
// of the last sign-in.
std::string GreetingUser() {
    cloud::CLogin& login = cloud::CLogin::GetInstance();
    if (login.IsLoggedIn()) {
        const std::optional<cloud::UserInfoResponse> details = login.GetUserInfo();
        if (details && details->userInfo && !details->userInfo->PassID.empty())
            return details->userInfo->PassID;
    }
    return login.GetAccount();
}

RECT FixedRect(const CControlUI& control) {
    const SIZE xy = control.GetFixedXY();
    // Turns position and size into edges: x 10 with width 80 gives left 10 and right 90.
    return RECT{xy.cx, xy.cy, xy.cx + control.GetFixedWidth(), xy.cy + control.GetFixedHeight()};
}

}  // namespace

SumGreeting::SumGreeting()
    : greetingThread_([](uint32_t generation, StopFlag& stop) { InitGreetingInfo(generation, stop); }) {}

// A ShowModal call still on the stack holds its own reference to this flag and sees the change
// when its dialog returns.
SumGreeting::~SumGreeting() { *alive_ = false; }

void SumGreeting::Init(CContainerUI& root) {
    manager_ = root.GetManager();
    motto_ = ControlAs<CLabelUI>(root.FindSubControl(L"MottoLabelUI"), L"MottoLabelUI");
    date_ = root.FindSubControl(L"DateLabelUI");
    lunar_ = root.FindSubControl(L"LunarLabelUI");
    festival_ = root.FindSubControl(L"NationalFestivalLabelUI");
    warmTips_ = root.FindSubControl(L"btnWarmTips");
    like_ = ControlAs<CButtonUI>(root.FindSubControl(L"like"), L"like");
    SetDateLabel();
    defaultMotto_.clear();
    PlaceWarmTipsButton();
    // The skin's motto has to be read before a greeting can replace it, because ShowMotto falls
    // back to this copy.
    if (motto_) defaultMotto_ = motto_->GetText();
    greetingThread_.Start();
}

bool SumGreeting::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled) {
    // Assumes handled for all but the account message; the default branch takes it back for
    // messages that are not the greeting's.
    handled = uMsg != WM_ACCOUNT_STATE;
    switch (uMsg) {
        case WM_ACCOUNT_STATE:
            OnAccountState(wParam);
            return true;
        case ASYNC_UM_GREETING_INFO_READY:
            // The payload is taken before the generation is tested, so an outdated reply is freed
            // as well as ignored.
            if (std::unique_ptr<std::string> reply = TakePayload<std::string>(lParam);
                reply && greetingThread_.IsCurrent(static_cast<uint32_t>(wParam)))
                ShowGreetingInfo(*reply);
            return true;
        case ASYNC_UM_LIKE_RESULT:
            // After a failed request the button keeps its look.
            if (wParam == kLikeSucceeded) ShowLikeState(lParam != 0);
            return true;
        case ASYNC_UM_WARM_TIP_SAVED:
            greetingThread_.Start();
            return true;
        default:
            handled = false;
            return false;
    }
}

bool SumGreeting::HandleClick(const CDuiString& name) {
    if (SameName(name, L"like"))
        OnLikeClick();
    else if (SameName(name, L"comment"))
        OnCommentClick();
    else if (SameName(name, L"btnWarmTips"))
        OnWarmTipsClick();
    else
        return false;
    return true;
}

void SumGreeting::ShowLikeState(bool liked) {
    if (!like_) return;
    like_->SetBkImage(liked ? L"btn_regret_nor.png" : L"btn_like_nor.png");
    like_->SetText(liked ? L"反悔" : kLikeText);
}

void SumGreeting::InitGreetingInfo(uint32_t generation, StopFlag& stop) {
    const std::string server = Server();
    if (server.empty()) return;
    std::ostringstream reply;
    // The stop flag goes into the request and is tested again before posting, as a cancel can also
    // come after the reply. On failure nothing is posted and the greeting on screen stays.
    if (doGet(GreetingUrl(server, GreetingUser()), reply, {}, &stop) != 0) {
        KLOG_DEBUG("failed to fetch greeting welcom information from cloud!");
        return;
    }
    if (!stop.IsCancelRequested())
        shell::PostToMainWindow(ASYNC_UM_GREETING_INFO_READY, static_cast<int32_t>(generation),
                                std::make_unique<std::string>(reply.str()));
}

void SumGreeting::GetLikeComment(HWND window) {
    const std::string server = Server();
    std::ostringstream reply;
    if (server.empty() ||
        doGet(LikeStateUrl(server, cloud::CLogin::GetInstance().GetAccount()), reply, {},
              &shell::PassportRequestStop()) != 0) {
        KLOG_DEBUG("failed to exec doGet() to Get the One like comment from cloud! in GetLikeComment()");
        shell::PostToWindow(window, ASYNC_UM_LIKE_RESULT, kLikeFailed, intptr_t{0});
        return;
    }
    // No value means the reply could not be read. That is posted as a failure, so it is not
    // mistaken for "not liked".
    const std::optional<bool> liked = ParseLikeState(reply.str());
    if (!liked) KLOG_DEBUG("failed to exec json code to Get like comment in GetLikeComment()");
    shell::PostToWindow(window, ASYNC_UM_LIKE_RESULT, liked ? kLikeSucceeded : kLikeFailed,
                        intptr_t{liked.value_or(false)});
}

void SumGreeting::LikeTheOneApp(shell::TheOneAppInfo app, bool like, HWND window) {
    const std::string server = Server();
    std::ostringstream reply;
    const std::string body = LikeRequestBody(app.appId, cloud::CLogin::GetInstance().GetAccount(), like);
    // The tests stop at the first failure: without a server nothing is sent, and the reply is read
    // only after a successful post.
    const bool accepted =
        !server.empty() && doPost(LikeUrl(server), body, reply, {}, &shell::PassportRequestStop()) == 0 && IsLikeAccepted(reply.str());
    // Carries the requested state, which becomes the button's look once the server has accepted
    // it.
    shell::PostToWindow(window, ASYNC_UM_LIKE_RESULT, accepted ? kLikeSucceeded : kLikeFailed,
                        intptr_t{like});
}

void SumGreeting::ShowGreetingInfo(const std::string& text) {
    const std::optional<GreetingReply> reply = ParseGreetingReply(text);
    if (!reply) return;
    const std::string account = cloud::CLogin::GetInstance().GetAccount();
    const std::wstring tip = CutGreeting(reply->tip);
    // The same text without a length limit. ShowMotto compares the two and offers a tooltip only
    // when they differ.
    const std::wstring whole = CutGreeting(reply->tip, std::numeric_limits<std::size_t>::max());
    ShowMotto(tip, whole);
    // The button's rectangle is computed from the motto's text size, so it must be placed again
    // after each text change.
    PlaceWarmTipsButton();
    // Keeps the first greeting received without an account, for OnAccountState to bring back at
    // sign-out. Later ones do not replace it unless the kept one is empty.
    if (account.empty() && greetingText_.empty()) {
        greetingText_ = tip;
        greetingWhole_ = whole;
    }
    // Without a date in the reply the label is left alone; calling SetDateLabel with no value
    // would show the current time's date instead.
    if (reply->date) SetDateLabel(*reply->date);
    if (festival_) festival_->SetText(Wide(reply->feasts).c_str());
    if (lunar_) lunar_->SetText(Wide(reply->solarTerm).c_str());
}

void SumGreeting::SetDateLabel(std::optional<int64_t> seconds) {
    const std::optional<std::wstring> text = LocalDateText(seconds.value_or(std::time(nullptr)));
    if (date_ && text) date_->SetText(text->c_str());
}

// Both controls float in one container, so their fixed rectangles share its coordinates.
void SumGreeting::PlaceWarmTipsButton() {
    if (!motto_ || !warmTips_ || !manager_) return;
    const SIZE text = CRenderEngine::GetTextSize(manager_->GetPaintDC(), manager_, motto_->GetText().c_str(),
                                                 motto_->GetFont(), motto_->GetTextStyle());
    const RECT placed = WarmTipsButtonRect(FixedRect(*motto_), FixedRect(*warmTips_), text);
    warmTips_->SetFixedXY(SIZE{placed.left, placed.top});
    warmTips_->SetFixedWidth(placed.right - placed.left);
    warmTips_->SetFixedHeight(placed.bottom - placed.top);
}

void SumGreeting::OnAccountState(WPARAM code) {
    if (code == ACCOUNT_SIGNED_IN) {
        greetingThread_.Start();
        // The window handle is read here on the UI thread and copied into the worker, which
        // therefore does not need this object to outlive it.
        shell::StartPassportWorker([window = Window()] { GetLikeComment(window); });
    } else if (code == ACCOUNT_SIGNED_OUT) {
        ShowLikeState(false);
        // Both texts are empty when no greeting came before the sign-in; ShowMotto then shows the
        // skin's motto without a tooltip.
        ShowMotto(greetingText_, greetingWhole_);
        PlaceWarmTipsButton();
    }
}

void SumGreeting::ShowMotto(const std::wstring& shown, const std::wstring& whole) {
    if (!motto_) return;
    motto_->SetText(shown.empty() ? defaultMotto_.c_str() : shown.c_str());
    motto_->SetToolTip(shown.empty() || shown == whole ? L"" : whole.c_str());
}

void SumGreeting::OnLikeClick() {
    if (!cloud::CLogin::GetInstance().IsLoggedIn()) {
        // The click is used up by signing in. The like state is fetched by the account message,
        // and a further click sends the request.
        SignInFirst();
        return;
    }
    // The text "点赞" means not liked yet, so the click likes; "反悔" gives false and takes the like
    // back.
    const bool like = like_ && like_->GetText() == kLikeText;
    shell::StartPassportWorker([app = theOneApp_, like, window = Window()] { LikeTheOneApp(app, like, window); });
}

void SumGreeting::OnCommentClick() {
    if (!SignInFirst()) return;
    auto* dialog = new shell::CommentDialog();
    dialog->SetAppInfo(theOneApp_);
    ShowModal(dialog);
}

void SumGreeting::OnWarmTipsClick() {
    if (SignInFirst()) ShowModal(new shell::CWarmTipsDialog());
}

// Opens the sign-in dialog when nobody is signed in: true when somebody is signed in afterwards,
// no other of the greeting's dialogs is open and the page is still there.
bool SumGreeting::SignInFirst() {
    // Tested before the login state, so a click that arrives while a dialog is open cannot stack a
    // second one, even for a signed-in user.
    if (dialogOpen_) return false;
    if (cloud::CLogin::GetInstance().IsLoggedIn()) return true;
    auto* dialog = new shell::LoginDialog();
    dialog->SetCloseWithOthers(false);  // signing in for a like or a comment needs no phone
    // ShowModal comes first: when it returns false the page is gone, and the callers must not
    // touch members any more.
    return ShowModal(dialog) && cloud::CLogin::GetInstance().IsLoggedIn();
}

// Shows the dialog modally over the page's window; false when the page went meanwhile.
bool SumGreeting::ShowModal(shell::PopupDialogImplBase* dialog) {
    dialogOpen_ = true;
    // A local reference keeps the flag readable after this object is destroyed during the modal
    // call.
    const std::shared_ptr<bool> alive = alive_;
    shell::PopupDialogImplBase::ShowPopup(Window(), dialog, true);
    if (!*alive) return false;
    dialogOpen_ = false;
    return true;
}

// Gives 0 as long as Init has not set the manager.
HWND SumGreeting::Window() const { return manager_ ? manager_->GetPaintWindow() : 0; }

}  // namespace kesto::pages
