// Keys in a list with a control per row: the arrows, Home and End walk the list's own rows (not the
// header and body the list is made of).

#include "ui_test_support.h"

#include <gtest/gtest.h>

using namespace DuiLib;
using kesto::test::Pump;
using kesto::test::SkinWindow;

namespace {

TEST(UiListKeys, ArrowsHomeAndEndSelectAlongTheRows) {
    kesto::test::UseTestSkins();
    SkinWindow w(L"controls.xml");
    ASSERT_NE(w.Create(0, L"keys", WS_POPUP | WS_VISIBLE, 0), 0u);
    Pump();
    auto* list = w.Find<CListUI>(L"list");
    for (int i = 0; i < 5; ++i) {
        auto* row = new CListLabelElementUI();
        row->SetText((L"more " + std::to_wstring(i)).c_str());
        list->Add(row);
    }
    struct Case {
        int from;
        WPARAM key;
        int expected;
    };
    const Case cases[] = {{2, VK_DOWN, 3}, {3, VK_DOWN, 4}, {4, VK_UP, 3}, {1, VK_END, 7}, {6, VK_HOME, 0}, {7, VK_DOWN, 7}};
    for (const Case& c : cases) {
        list->SelectItem(c.from, true);
        kesto::test::Key(w.GetHWND(), c.key);
        EXPECT_EQ(list->GetCurSel(), c.expected) << "from " << c.from << " key " << c.key;
    }
    DestroyWindow(w.GetHWND());
    Pump();
}

}  // namespace
