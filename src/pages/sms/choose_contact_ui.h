#pragma once
// The recipient picker (skin "ChooseContactDlg.xml"): one row per phone number of every cached
// contact under sort-letter headers, a search box that reloads the rows 200 ms after its text last
// changed (typed, pasted or composed by an input method), select-all, OK and cancel. OK collects "\"name\" <number>;" for every chosen row into
// the caller's list (on the UI thread, so the rows cannot change meanwhile) and closes; cancel
// empties the list; the close button leaves it as it was.
//
//     std::vector<std::wstring> picked;
//     PopupDialogImplBase::ShowPopup(composeWindow, new ChooseContactUI(&picked), true);

#include <chrono>
#include <string>
#include <vector>

#include "shell/controls/kesto_base_popup_dialog.h"
#include "shell/controls/list_fill_slice.h"

namespace kesto::phonedata {
class ContactsManager;
}
namespace kesto::shell {
class MultiSelectListUI;
}

namespace kesto::pages {

class ChooseContactUI : public shell::KestoBasePopupDialog {
public:
    static constexpr DuiLib::UINT kSearchTimer = 387;
    static constexpr DuiLib::UINT kFirstLoadMs = 100;
    static constexpr DuiLib::UINT kTypingPauseMs = 200;
    // A load adds rows in slices, the first at the call and the others one per tick of this timer
    // (on the search box), each of at most this many contacts and this long, so no slice holds
    // the UI thread for a frame.
    static constexpr DuiLib::UINT kFillTimer = 388;
    static constexpr DuiLib::UINT kFillPeriodMs = 16;
    static constexpr size_t kFillSliceContacts = 500;
    static constexpr int kFillSliceMs = 6;

    // `result` is the caller's and outlives the window; `contacts` null: the process-wide manager.
    explicit ChooseContactUI(std::vector<std::wstring>* result, phonedata::ContactsManager* contacts = nullptr);

    DuiLib::LPCTSTR GetWindowClassName() const override { return L"ChooseContactUI"; }
    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

    // Fills the list with the contacts matching `query` (ANSI; empty: all contacts): the first
    // slice at once, the rest from the fill timer.
    void LoadContacts(const std::string& query);
    // True while a load still has contacts to show; FinishLoad shows them at once.
    bool IsLoading() const { return m_fill.next < m_fill.ids.size(); }
    void FinishLoad();

protected:
    DuiLib::CDuiString GetSkinFile() override { return L"ChooseContactDlg.xml"; }

private:
    void CollectSelection();
    void OnSelectAll();
    void SyncSelectAll();
    // Adds the rows of up to `contacts` contacts of the load; a list changed apart from the load
    // ends it.
    void FillSlice(size_t contacts);
    void CancelLoad();

    std::vector<std::wstring>* m_result;
    phonedata::ContactsManager* m_contacts;
    DuiLib::CEditUI* m_search = nullptr;
    shell::MultiSelectListUI* m_list = nullptr;
    DuiLib::CCheckBoxUI* m_selectAll = nullptr;
    struct PendingLoad {
        std::vector<int32_t> ids;  // the contacts to show, in list order
        size_t next = 0;           // the first not shown yet
        bool first = true;         // no row added yet (the first row has a header)
        char lastLetter = 0;
        shell::ListFillMark mark{};  // the list as the last slice left it
        std::chrono::steady_clock::time_point start;  // when the load began
    };
    PendingLoad m_fill;
};

}  // namespace kesto::pages
