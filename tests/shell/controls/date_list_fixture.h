/*
 * Creates a headless window from inline markup, finds its list and lets tests fill it with rows of
 * grid cells. The window writes the list's notifications into notes, and AddRows empties that
 * record once the rows are laid out, so a test sees just what its own actions cause. Call AddRows
 * before Row, and call it again only when earlier notes are no longer needed.
 */
#pragma once
// A headless window holding one date-grouped list over the production skins, rows of cells added
// by the test, and a record of the list's selection notifications.

#include "platform/ui/UIlib.h"
#include "shell/controls/grid_container_element.h"
#include "shell/controls/grid_layout.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/picture_list_item.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace kesto::test {

// Equality and the stream operator let gtest compare whole vectors of notes and print them
// readably when they differ.
struct ListNote {
    std::string type;
    long wParam;
    long lParam;
    bool operator==(const ListNote&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const ListNote& n) {
    return out << n.type << "(" << n.wParam << "," << n.lParam << ")";
}

class DateListWindow : public DuiLib::WindowImplBase {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"DateListTestWindow"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    // Returns the markup itself rather than a file name, so the layout needs no skin file of its
    // own.
    DuiLib::CDuiString GetSkinFile() override {
        return L"<Window size=\"700,400\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
               L"<GroupByDateListUI name=\"list\" header=\"hidden\" vscrollbar=\"true\" itemselectedbkcolor=\"#FFFFFFFF\" />"
               L"</VerticalLayout></Window>";
    }
    void Notify(DuiLib::TNotifyUI& msg) override {
        const std::string type = DuiLib::WideToUtf8(msg.sType);
        // The grids inside the rows also send itemselect; without this filter their cell indexes
        // would mix with the list's row indexes.
        const bool fromGrid = msg.pSender && msg.pSender->GetInterface(L"Grid");  // the rows' cells
        if (!fromGrid && (type == "itemselect" || type == "itemunselect" || type == "itemclick"))
            notes.push_back(ListNote{type, static_cast<long>(msg.wParam), static_cast<long>(msg.lParam)});
        WindowImplBase::Notify(msg);
    }
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
    std::vector<ListNote> notes;
};

class DateListTest : public ::testing::Test {
protected:
    static constexpr int kCellsPerRow = 5;  // one line of cells in the 700-pixel list
    // Adds up to 162, the height AddRows fixes for each row.
    static constexpr int kRowHeight = 36 + 118 + 8;

    void SetUp() override {
        DuiLib::UseHeadlessBackend();
        shell::RegisterShellControls();
        DuiLib::CPaintManagerUI::SetInstancePath(DuiLib::Utf8ToWide(StagedProgramDir().string() + "/").c_str());
        window_ = std::make_unique<DateListWindow>();
        ASSERT_NE(window_->Create(0, L"dates", DuiLib::WS_POPUP | DuiLib::WS_VISIBLE, 0), 0u);
        Pump();
        list_ = static_cast<shell::GroupByDateListUI*>(window_->pm().FindControl(L"list"));
        ASSERT_NE(list_, nullptr);
    }
    // Destroys the window while its object still exists: window_ is released only with the
    // fixture, after Pump has handled the pending messages.
    void TearDown() override {
        if (window_) DuiLib::DestroyWindow(window_->GetHWND());
        Pump();
    }
    static void Pump() {
        while (DuiLib::bus::PumpPendingMessages()) {
        }
    }
    // Appends `n` rows of kCellsPerRow cells each: picture rows, or plain date-grouped rows.
    void AddRows(int n, bool pictures = false) {
        // A failed ASSERT in this loop leaves AddRows only, not the calling test, and the layout
        // and clearing below are then skipped.
        for (int i = 0; i < n; ++i) {
            shell::GroupByDateListItemUI* row = pictures ? new shell::PictureListItemUI() : new shell::GroupByDateListItemUI();
            row->SetFixedHeight(kRowHeight);
            ASSERT_TRUE(list_->Add(row));
            ASSERT_NE(row->GetGrid(), nullptr);
            for (int c = 0; c < kCellsPerRow; ++c) row->GetGrid()->Add(new shell::GridContainerElementUI());
        }
        list_->RelayoutList();
        window_->pm().LayoutIfNeeded();
        // Drops whatever adding and laying out the rows reported.
        window_->notes.clear();
    }
    shell::GroupByDateListItemUI* Row(int i) const { return static_cast<shell::GroupByDateListItemUI*>(list_->GetItemAt(i)); }
    // The rows whose state and box both say selected.
    std::vector<int> CheckedRows() const {
        // Rows come out in ascending order; one that is selected while its box is not, or the
        // reverse, is left out, so a comparison exposes the mismatch.
        std::vector<int> out;
        for (int i = 0; i < list_->GetCount(); ++i)
            if (Row(i)->IsSelected() && Row(i)->GetChecker()->IsSelected()) out.push_back(i);
        return out;
    }
    DuiLib::HWND h() const { return window_->GetHWND(); }

    std::unique_ptr<DateListWindow> window_;
    shell::GroupByDateListUI* list_ = nullptr;
};

// Integer midpoint in the coordinates of GetPos: left 10 and right 15 give x 12.
inline DuiLib::POINT CenterOf(DuiLib::CControlUI* c) {
    const DuiLib::RECT& r = c->GetPos();
    return DuiLib::POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

}  // namespace kesto::test
