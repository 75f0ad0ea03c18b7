#pragma once
// The contacts page's group picker, dropped from its title: all contacts, each contact group with
// its member count, the ungrouped contacts and 新建分组. A row click closes the picker and posts
// ASYNC_UM_CONTACT_GROUP_PICKED to the main window: -10 with the group id, -12 (ungrouped), -13
// (all) or -11 (new group), lParam 0 except for -10.

#include "shell/controls/menu_float_closing.h"

#include <string>
#include <vector>

namespace kesto::phonedata {
class ContactsManager;
}

namespace kesto::shell {

class ContactMenuFloatWnd : public ClosingFloatWnd {
public:
    static constexpr int kRowHeight = 36;
    static constexpr int kRowMaxWidth = 143;
    static constexpr int kMaxRowsUnscrolled = 10;  // rows + 1
    static constexpr int kScrolledHeight = 372;
    static constexpr int kScrolledListHeight = 385;
    static constexpr int kAllContactsTag = -13;
    static constexpr int kUngroupedTag = -12;
    static constexpr int kNewGroupTag = -11;
    static constexpr int kGroupChoice = -10;

    // One row of the picker.
    struct Row {
        std::wstring text;
        std::wstring tooltip;
        int tag = 0;
    };
    // The rows for the manager's contacts and groups, in their order.
    static std::vector<Row> BuildRows(kesto::phonedata::ContactsManager& contacts);

    // Creates and shows the picker with its top left near (left, top); it deletes itself when closed.
    ContactMenuFloatWnd(DuiLib::HWND parent, kesto::phonedata::ContactsManager& contacts, int left, int top,
                        int right, int bottom);

    void InitWindow() override;
    void Notify(DuiLib::TNotifyUI& msg) override;
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR pstrClass) override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"ContactMenuFloatWnd.xml"; }

private:
    void FillList(DuiLib::CListUI& list);
    void PlaceWindow(DuiLib::CListUI& list, int rowCount);

    kesto::phonedata::ContactsManager& m_contacts;
};

}  // namespace kesto::shell
