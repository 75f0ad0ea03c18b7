// The lists of the main window's pages fill their width with their columns: restored or maximised,
// the last column ends at the list's right edge, and a wider window widens a column without
// narrowing any (the rows draw into the header's columns, so they follow).
#include "support/skin_contract.h"

#include "pages/register_pages.h"
#include "shell/controls/shell_controls.h"

#include <gtest/gtest.h>

namespace kesto::test {
namespace {

using namespace DuiLib;

// Brings a list in a tab that is not the selected one into sight, as its page does.
void BringIntoSight(CControlUI* list) {
    for (CControlUI* child = list; CControlUI* parent = child->GetParent(); child = parent)
        if (auto* tabs = static_cast<CTabLayoutUI*>(parent->GetInterface(L"TabLayout"))) tabs->SelectItem(child);
}

// The columns of a list placed at a width, as left/right pairs.
std::vector<RECT> ColumnsAt(CControlUI* list, int width) {
    BringIntoSight(list);
    list->SetPos(RECT{0, 0, width, 400}, false);
    const TListInfoUI* info = static_cast<IListUI*>(list->GetInterface(L"IList"))->GetListInfo();
    return std::vector<RECT>(info->rcColumn, info->rcColumn + info->nColumns);
}

TEST(PageListsTest, TheColumnsFillTheListRestoredAndMaximised) {
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    UseHeadlessBackend();
    // A list as wide as its columns' least widths fit in, and one in a window maximised on a wide screen.
    constexpr int kRestored = 760, kMaximised = 1700;
    const struct {
        const wchar_t* file;
        std::vector<const wchar_t*> lists;
    } cases[] = {
        {L"apps_manager.xml", {L"CommonApplicationList", L"SysApplicationList"}},
        {L"Music.xml", {L"MusicList"}},
        {L"Contacts.xml", {L"ContactsList"}},
        {L"Sms.xml", {L"SmsList"}},
        {L"FileManagerUI.xml", {L"FileList"}},
    };
    for (const auto& c : cases) {
        SkinContract skin(c.file);
        ASSERT_TRUE(skin.Built()) << WideToUtf8(c.file);
        for (const wchar_t* name : c.lists) {
            const std::string where = WideToUtf8(c.file) + " " + WideToUtf8(name);
            CControlUI* list = skin.Find(name);
            ASSERT_TRUE(list && list->GetInterface(L"IList")) << where;
            const std::vector<RECT> restored = ColumnsAt(list, kRestored);
            const std::vector<RECT> maximised = ColumnsAt(list, kMaximised);
            ASSERT_FALSE(restored.empty()) << where;
            ASSERT_EQ(restored.size(), maximised.size()) << where;
            EXPECT_EQ(restored.back().right, kRestored) << where << ": the columns leave the list's right part empty";
            EXPECT_EQ(maximised.back().right, kMaximised) << where << ": maximised, the columns leave the rest empty";
            for (size_t i = 0; i < restored.size(); ++i)
                EXPECT_GE(maximised[i].right - maximised[i].left, restored[i].right - restored[i].left)
                    << where << ": column " << i << " narrows in a wider window";
        }
    }
}

}  // namespace
}  // namespace kesto::test
