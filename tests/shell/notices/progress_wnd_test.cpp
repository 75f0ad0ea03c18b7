// The progress window: what it shows of a record, the tooltip from 20 UTF-16 units on, the last
// of a burst of reports from a worker, and what it tells the page on cancel and at its end.

#include "notices_test_support.h"

#include "shell/dialogs/progress_wnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace DuiLib;
using namespace kesto::test;
using kesto::phonedata::FileTransferProgress;
using kesto::shell::ProgressWnd;

namespace {

constexpr int32_t kPageMessage = 2784;  // a page's own message id
const intptr_t kNoText = reinterpret_cast<intptr_t>(ProgressWnd::kNoText);

class ProgressWindow : public NoticeTest {
protected:
    HWND OpenProgress(bool withParent = true) {
        window_ = new ProgressWnd(L"导出图片", kPageMessage);
        HWND h = Open(window_, withParent);
        Pump();  // "windowinit" and the first refresh
        return h;
    }
    std::wstring Text(const wchar_t* name) { return window_->GetPaintManager()->FindControl(name)->GetText().GetData(); }
    std::wstring Tooltip(const wchar_t* name) {
        return window_->GetPaintManager()->FindControl(name)->GetToolTip().GetData();
    }
    int Bar() { return window_->GetPaintManager()->FindControlAs<CProgressUI>(L"import_progress_bar")->GetValue(); }

    ProgressWnd* window_ = nullptr;
};

TEST_F(ProgressWindow, OpensWithItsTitleAndTheStartingRecord) {
    HWND h = OpenProgress();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(Text(L"label_wnd_title"), L"导出图片");
    EXPECT_EQ(Bar(), 0);
    EXPECT_EQ(Text(L"text_label_import_sms"), L"正在处理...");
    EXPECT_EQ(Text(L"text_import_progress"), L"请稍侯...");
    EXPECT_EQ(Text(L"text_label_repeat_sms"), L"0 M/s");
    DestroyWindow(h);
}

TEST_F(ProgressWindow, ShowsARecordWithATooltipFromTwentyUtf16Units) {
    struct Case {
        const char* what;
        std::wstring title;
        std::wstring tooltip;
    };
    const std::wstring nineteen(19, L'图');
    const std::wstring twenty(20, L'图');
    const std::wstring tenWide(10, L'\U0001F4F7');  // ten characters, twenty UTF-16 units
    const Case cases[] = {
        {"19 units", nineteen, L""},
        {"20 units", twenty, twenty},
        {"10 characters above U+FFFF", tenWide, tenWide},
        {"empty", L"", L""},
    };
    HWND h = OpenProgress();
    ASSERT_NE(h, 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_->SetProgress(FileTransferProgress{42, c.title, L"请稍候...", L"1.5 M/s"});
        Pump();
        EXPECT_EQ(Bar(), 42);
        EXPECT_EQ(Text(L"text_label_import_sms"), c.title);
        EXPECT_EQ(Tooltip(L"text_label_import_sms"), c.tooltip);
        EXPECT_EQ(Text(L"text_import_progress"), L"请稍候...");
        EXPECT_EQ(Text(L"text_label_repeat_sms"), L"1.5 M/s");
    }
    DestroyWindow(h);
}

TEST_F(ProgressWindow, TenThousandReportsFromAWorkerShowTheLastRecord) {
    HWND h = OpenProgress();
    ASSERT_NE(h, 0u);
    constexpr int kReports = 10000;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 1; i <= kReports; ++i)
            window_->SetProgress(FileTransferProgress{i % 101, L"正在导出 IMG_" + std::to_wstring(i) + L".jpg",
                                                      L"请稍候...", std::to_wstring(i) + L" M/s"});
        done = true;
    });
    while (!done) Pump();  // the UI thread refreshes while the worker reports
    worker.join();
    Pump();
    EXPECT_EQ(Bar(), kReports % 101);
    EXPECT_EQ(Text(L"text_label_import_sms"), L"正在导出 IMG_10000.jpg");
    EXPECT_EQ(Text(L"text_label_repeat_sms"), L"10000 M/s");
    EXPECT_EQ(bus::PendingCount(), 0u);
    DestroyWindow(h);
}

// Cancel goes to the parent, else to the main window, and leaves the window open; the end goes to
// the main window and the parent.
TEST_F(ProgressWindow, ReportsCancelAndItsEndToThePage) {
    struct Case {
        const char* what;
        bool withParent;
        bool cancel;  // else the window is closed
        std::vector<int32_t> toParent, toMainWindow;
    };
    const Case cases[] = {
        {"cancel with a parent", true, true, {1}, {}},
        {"cancel alone", false, true, {}, {1}},
        {"end with a parent", true, false, {4}, {4}},
        {"end alone", false, false, {}, {4}},
    };
    auto reports = [](const std::vector<int32_t>& wParams) {
        std::vector<PostedMessage> out;
        for (int32_t w : wParams) out.emplace_back(kPageMessage, w, kNoText);
        return out;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus_.Clear();
        toParent_.clear();
        HWND h = OpenProgress(c.withParent);
        ASSERT_NE(h, 0u);
        if (c.cancel) Click(h, Center(window_->GetPaintManager()->FindControl(L"button_cancel")));
        else window_->Close(1);
        Pump();
        EXPECT_EQ(IsWindow(h), c.cancel);  // closing after a cancel is the page's decision
        EXPECT_EQ(toParent_, reports(c.toParent));
        EXPECT_EQ(bus_.Messages(), reports(c.toMainWindow));
        if (IsWindow(h)) DestroyWindow(h);
        Pump();
    }
}

}  // namespace
