// The long-list demo window under Xvfb: 20,000 contacts arrive from a worker thread in batches
// while the list is scrolled with the wheel and a row is picked; a search is typed into the edit.
// The picture is kept as ui_long_list.png.

#include "../ui_test_support.h"
#include "support/gui_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <stop_token>
#include <thread>
#include <vector>

using namespace DuiLib;
using kesto::test::ArtifactDir;
using kesto::test::RunUntil;
using kesto::test::Screenshot;

namespace {

constexpr UINT kMsgContacts = 3071;
constexpr int kContacts = 20000;
// Must divide kContacts evenly: the worker posts full batches only, here 40 of them, and the test
// waits for a count of exactly kContacts.
constexpr int kBatch = 500;

struct Contact {
    std::wstring name, phone;
};

// Each contact follows from its index alone. For i = 23 the family name is entry 3, the given name
// entry 2, and the phone is "138" plus 10000000 + 851, so "13810000851".
std::vector<Contact> MakeBatch(int first, int n) {
    const wchar_t* family[] = {L"王", L"李", L"张", L"刘", L"陈", L"杨", L"赵", L"黄", L"周", L"吴"};
    const wchar_t* given[] = {L"伟", L"芳", L"娜", L"秀英", L"敏", L"静", L"丽", L"强", L"磊", L"军", L"洋", L"勇"};
    std::vector<Contact> batch;
    for (int i = first; i < first + n; ++i)
        batch.push_back({std::wstring(family[i % 10]) + given[(i / 10) % 12] + L"（同事）" + std::to_wstring(i),
                         L"138" + std::to_wstring(10000000 + i * 37)});
    return batch;
}

// The window is also its list's row source. `contacts` is touched on the UI thread only; the
// worker hands over whole batches by message, so the vector needs no lock.
class LongListWindow : public WindowImplBase, public IListRowSourceUI {
public:
    LPCTSTR GetWindowClassName() const override { return L"LongListWindow"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override { return L"demo_long_list.xml"; }
    void InitWindow() override {
        list = static_cast<CVirtualListUI*>(m_PaintManager.FindControl(L"demo_vlist"));
        list->SetRowSource(this);
    }
    CControlUI* CreateRowControl() override {
        CDialogBuilder builder;
        return builder.Create(L"demo_text_row.xml", L"xml", nullptr, &m_PaintManager);
    }
    // Indexes `contacts` without a bounds check, so the list must never be told of more rows than
    // the vector holds.
    void BindRow(CControlUI* row, int i) override {
        m_PaintManager.FindSubControlByName(row, L"row_name")->SetText(contacts[i].name.c_str());
        m_PaintManager.FindSubControlByName(row, L"row_phone")->SetText(contacts[i].phone.c_str());
    }
    LRESULT HandleCustomMessage(UINT m, WPARAM, LPARAM l, BOOL& handled) override {
        handled = m == kMsgContacts;
        if (!handled) return 0;
        // Takes back ownership of the vector the worker posted. The message check above must come
        // first, because the payload is read as this type.
        std::unique_ptr<std::vector<Contact>> batch = TakePayload<std::vector<Contact>>(l);
        // The vector grows before AppendRows announces the rows, since BindRow may then be asked
        // for any of them.
        contacts.insert(contacts.end(), batch->begin(), batch->end());
        list->AppendRows(static_cast<int>(batch->size()));
        m_PaintManager.FindControl(L"demo_count")->SetText((L"共 " + std::to_wstring(contacts.size()) + L" 位联系人").c_str());
        return 0;
    }
    CPaintManagerUI& pm() { return m_PaintManager; }
    CVirtualListUI* list = nullptr;
    std::vector<Contact> contacts;
};

POINT CenterOf(CControlUI* c) {
    const RECT& r = c->GetPos();
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void WheelDown(HWND h, POINT at, int notches) {
    // The wheel delta travels in the high word. Going through unsigned short turns -120 into
    // 65416, which keeps the sign from spreading into the bits above it.
    const WPARAM down = static_cast<WPARAM>(static_cast<unsigned short>(-120)) << 16;  // a negative delta
    for (int i = 0; i < notches; ++i) InjectInput(h, WM_MOUSEWHEEL, down, MAKELPARAM(at.x, at.y));
}

TEST(UiGuiLongList, TwentyThousandRowsScrollAndClickWhileTheyArrive) {
    auto window = std::make_unique<LongListWindow>();
    HWND h = window->Create(0, L"Kesto手机助手", WS_POPUP, 0, 120, 90, 0, 0);
    ASSERT_NE(h, 0u);
    window->ShowWindow(true, true);
    ASSERT_TRUE(RunUntil([&] { return window->pm().PaintCount() > 0; }));
    // The worker keeps the last batch until the list has been used, so that however the machine
    // schedules the two threads, the scrolling and the click happen while rows are missing.
    std::atomic<bool> used{false};
    // Declared after `window` and `used`, so when an assertion leaves the test early the jthread
    // is stopped and joined before either is destroyed.
    std::jthread worker([h, &used](std::stop_token stop) {
        for (int first = 0; first < kContacts && !stop.stop_requested(); first += kBatch) {
            // Holds back only the batch starting at 19500, until `used` is set, a stop is
            // requested or about ten seconds have passed.
            for (int wait = 0; first + kBatch >= kContacts && !used && !stop.stop_requested() && wait < 1000; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PostMessageOwned(h, kMsgContacts, 0, std::make_unique<std::vector<Contact>>(MakeBatch(first, kBatch)));
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
    });
    CVirtualListUI* list = window->list;
    ASSERT_TRUE(RunUntil([&] { return list->GetCount() >= 2 * kBatch; }));
    // While rows still arrive: the wheel scrolls, a click picks a row.
    const POINT body = CenterOf(list->GetList());
    WheelDown(h, body, 40);
    ASSERT_TRUE(RunUntil([&] { return list->GetScrollPos().cy > 0; }));
    kesto::test::Click(h, body);
    RunUntil([] { return false; }, 50);
    // Read before `used` is set, while the last batch is still held, so at most 19500 rows can be
    // counted.
    const int countAtClick = list->GetCount();
    const int picked = list->GetSelectedRow();
    used = true;
    EXPECT_LT(countAtClick, kContacts);
    EXPECT_GT(picked, 0);
    // The 20000 here is a time limit in milliseconds, not the row count.
    ASSERT_TRUE(RunUntil([&] { return list->GetCount() == kContacts; }, 20000));
    worker.join();
    // Rows appended after the click must not move the selection.
    EXPECT_EQ(list->GetSelectedRow(), picked);

    kesto::test::Click(h, CenterOf(window->pm().FindControl(L"demo_search")));
    kesto::test::Type(h, L"王伟");
    list->CheckRow(list->RowAt(list->GetCurSel() + 1), true);
    RunUntil([] { return false; }, 400);  // let the server settle the picture
    EXPECT_EQ(std::wstring(window->pm().FindControl(L"demo_search")->GetText()), L"王伟");
    GdkPixbuf* shot = Screenshot();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(gdk_pixbuf_save(shot, (ArtifactDir() / "ui_long_list.png").string().c_str(), "png", nullptr, nullptr));
    g_object_unref(shot);
    DestroyWindow(h);
    // Keeps the loop running while the window object still exists, so events left over from the
    // destruction are handled before it is freed.
    RunUntil([] { return false; }, 100);
}

}  // namespace
