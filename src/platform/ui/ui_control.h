#pragma once
// Events, notifications and the base control of the UI kit.

#include "platform/ui/ui_notify.h"
#include "platform/ui/ui_types.h"

#include <cstdint>
#include <cwchar>

#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace DuiLib {

class CControlUI;
class CPaintManagerUI;

// Event types. The mouse events are contiguous from UIEVENT_MOUSEMOVE (9) to UIEVENT_SCROLLWHEEL
// (18), so that a control can pass the whole range on to its parent.
enum EVENTTYPE_UI {
    UIEVENT__FIRST = 1,
    UIEVENT__KEYBEGIN,
    UIEVENT_KEYDOWN,
    UIEVENT_KEYUP,
    UIEVENT_CHAR,
    UIEVENT_SYSKEY,
    UIEVENT__KEYEND,
    UIEVENT__MOUSEBEGIN,
    UIEVENT_MOUSEMOVE,    // 9
    UIEVENT_MOUSELEAVE,
    UIEVENT_MOUSEENTER,
    UIEVENT_MOUSEHOVER,
    UIEVENT_BUTTONDOWN,
    UIEVENT_BUTTONUP,
    UIEVENT_RBUTTONDOWN,
    UIEVENT_DBLCLICK,
    UIEVENT_CONTEXTMENU,
    UIEVENT_SCROLLWHEEL,  // 18
    UIEVENT__MOUSEEND,
    UIEVENT_KILLFOCUS,
    UIEVENT_SETFOCUS,
    UIEVENT_WINDOWSIZE,
    UIEVENT_SETCURSOR,
    UIEVENT_TIMER,
    UIEVENT_NOTIFY,
    UIEVENT_COMMAND,
    UIEVENT__LAST,
};

// FindControl flags.
constexpr UINT UIFIND_ALL = 0x00000000;
constexpr UINT UIFIND_VISIBLE = 0x00000001;
constexpr UINT UIFIND_ENABLED = 0x00000002;
constexpr UINT UIFIND_HITTEST = 0x00000004;
constexpr UINT UIFIND_UPDATETEST = 0x00000008;
constexpr UINT UIFIND_TOP_FIRST = 0x00000010;
constexpr UINT UIFIND_ME_FIRST = 0x80000000;

// Control flags (GetControlFlags).
constexpr UINT UIFLAG_TABSTOP = 0x01;
constexpr UINT UIFLAG_SETCURSOR = 0x02;
constexpr UINT UIFLAG_WANTRETURN = 0x04;

// Button state bits.
constexpr UINT UISTATE_FOCUSED = 0x01;
constexpr UINT UISTATE_SELECTED = 0x02;
constexpr UINT UISTATE_DISABLED = 0x04;
constexpr UINT UISTATE_HOT = 0x08;
constexpr UINT UISTATE_PUSHED = 0x10;
constexpr UINT UISTATE_READONLY = 0x20;
constexpr UINT UISTATE_CAPTURED = 0x40;

// Text styles.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_WORDBREAK = 0x0010;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_CALCRECT = 0x0400;
constexpr UINT DT_NOPREFIX = 0x0800;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;

// Cursors a control can ask for.
constexpr int UICURSOR_ARROW = 0;
constexpr int UICURSOR_HAND = 1;
constexpr int UICURSOR_IBEAM = 2;
constexpr int UICURSOR_SIZENWSE = 3;  // north-west / south-east resize
constexpr int UICURSOR_SIZENESW = 4;  // north-east / south-west resize
constexpr int UICURSOR_SIZENS = 5;
constexpr int UICURSOR_SIZEWE = 6;
constexpr int UICURSOR_MOVE = 7;
constexpr int UICURSOR_ALLSCROLL = 8;  // four-way arrows

struct TEventUI {
    int Type = 0;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    TCHAR chKey = 0;
    std::uint16_t wKeyState = 0;  // MK_SHIFT / MK_CONTROL / MK_LBUTTON bits
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

struct TNotifyUI {
    CDuiString sType;
    CDuiString sVirtualWnd;
    CControlUI* pSender = nullptr;
    DWORD dwTimestamp = 0;
    POINT ptMouse;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A skin reference: a file name (or inline XML text) or a numeric resource id.
struct STRINGorID {
    STRINGorID(LPCTSTR s) : m_lpstr(s ? s : L"") {}
    STRINGorID(const std::wstring& s) : m_lpstr(s) {}
    STRINGorID(unsigned id) : m_id(id) {}
    std::wstring m_lpstr;
    unsigned m_id = 0;
};

class INotifyUI {
public:
    virtual ~INotifyUI() = default;
    virtual void Notify(TNotifyUI& msg) = 0;
};

class IMessageFilterUI {
public:
    virtual ~IMessageFilterUI() = default;
    virtual LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) = 0;
};

class IDialogBuilderCallback {
public:
    virtual ~IDialogBuilderCallback() = default;
    virtual CControlUI* CreateControl(LPCTSTR pstrClass) = 0;
};

using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, void*);

// The object behind `self` that answers the interface name `name`: the class itself
// (Class::kInterfaceName) or one of the further interfaces it implements (each an interface class
// with a static kInterfaceName); null when it is none of them.
template <typename Interface, typename Class>
void* InterfaceIfNamed(Class* self, LPCTSTR name) {
    return std::wcscmp(name, Interface::kInterfaceName) == 0 ? static_cast<Interface*>(self) : nullptr;
}

template <typename Class, typename... Interfaces>
void* InterfaceOf(Class* self, LPCTSTR name) {
    if (!name) return nullptr;
    void* found = InterfaceIfNamed<Class>(self, name);
    ((found = found ? found : InterfaceIfNamed<Interfaces>(self, name)), ...);
    return found;
}

// Declares a control class's identity inside its class: the class name GetClass answers, the
// interface name GetInterface answers with the control itself (FindControlAs<Class> asks for it),
// and the further interfaces it implements; every other name goes to Base.
#define DUI_DECLARE_CONTROL(Class, Base, ClassName, InterfaceName, ...)                              \
public:                                                                                             \
    using DeclaredControl = Class;                                                                  \
    static constexpr ::DuiLib::LPCTSTR kClassName = ClassName;                                      \
    static constexpr ::DuiLib::LPCTSTR kInterfaceName = InterfaceName;                              \
    ::DuiLib::LPCTSTR GetClass() const override { return kClassName; }                              \
    void* GetInterface(::DuiLib::LPCTSTR pstrName) override {                                       \
        void* found = ::DuiLib::InterfaceOf<Class __VA_OPT__(, ) __VA_ARGS__>(this, pstrName);      \
        return found ? found : Base::GetInterface(pstrName);                                        \
    }

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    using DeclaredControl = CControlUI;
    static constexpr LPCTSTR kClassName = L"ControlUI";
    static constexpr LPCTSTR kInterfaceName = L"Control";

    virtual CDuiString GetName() const { return m_sName; }
    virtual void SetName(LPCTSTR pstrName);
    virtual LPCTSTR GetClass() const { return kClassName; }
    virtual void* GetInterface(LPCTSTR pstrName) { return InterfaceOf(this, pstrName); }
    virtual UINT GetControlFlags() const { return 0; }

    virtual bool Activate();
    virtual CPaintManagerUI* GetManager() const { return m_pManager; }
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
    virtual CControlUI* GetParent() const { return m_pParent; }

    // Text.
    virtual CDuiString GetText() const { return m_sText; }
    virtual void SetText(LPCTSTR pstrText);

    // Colours and images.
    DWORD GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(DWORD dwBackColor);
    DWORD GetBkColor2() const { return m_dwBackColor2; }
    void SetBkColor2(DWORD dwBackColor);
    LPCTSTR GetBkImage() const { return m_sBkImage.c_str(); }
    void SetBkImage(LPCTSTR pStrImage);
    LPCTSTR GetForeImage() const { return m_sForeImage.c_str(); }
    void SetForeImage(LPCTSTR pStrImage);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD dwBorderColor);
    DWORD GetFocusBorderColor() const { return m_dwFocusBorderColor; }
    void SetFocusBorderColor(DWORD dwBorderColor);
    int GetBorderSize() const { return m_nBorderSize; }
    void SetBorderSize(int nSize);
    SIZE GetBorderRound() const { return m_cxyBorderRound; }
    void SetBorderRound(SIZE cxyRound);
    // Draws an image description into the control; false (and nothing drawn) when it cannot.
    bool DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

    // Position.
    virtual const RECT& GetPos() const { return m_rcItem; }
    virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
    virtual int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
    virtual int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
    virtual int GetX() const { return m_rcItem.left; }
    virtual int GetY() const { return m_rcItem.top; }
    virtual RECT GetPadding() const { return m_rcPadding; }
    virtual void SetPadding(RECT rcPadding);
    virtual SIZE GetFixedXY() const { return m_cXY; }
    virtual void SetFixedXY(SIZE szXY);
    virtual int GetFixedWidth() const { return m_cxyFixed.cx; }
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const { return m_cxyFixed.cy; }
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const { return m_cxyMin.cx; }
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const { return m_cxyMax.cx; }
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const { return m_cxyMin.cy; }
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const { return m_cxyMax.cy; }
    virtual void SetMaxHeight(int cy);
    virtual bool IsFloat() const { return m_bFloat; }
    virtual void SetFloat(bool bFloat = true);

    // Tooltip, tag, user data.
    virtual CDuiString GetToolTip() const { return m_sToolTip; }
    virtual void SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText ? pstrText : L""; }
    virtual TCHAR GetShortcut() const { return m_chShortcut; }
    virtual void SetShortcut(TCHAR ch) { m_chShortcut = ch; }
    virtual bool IsContextMenuUsed() const { return m_bMenuUsed; }
    virtual void SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
    virtual const CDuiString& GetUserData() const { return m_sUserData; }
    virtual void SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText ? pstrText : L""; }
    virtual std::uintptr_t GetTag() const { return m_pTag; }
    virtual void SetTag(std::uintptr_t pTag) { m_pTag = pTag; }

    // State.
    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool bVisible = true);
    virtual void SetInternVisible(bool bVisible = true);
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool bEnable = true);
    virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
    virtual void SetMouseEnabled(bool bEnable = true) { m_bMouseEnabled = bEnable; }
    virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
    virtual void SetKeyboardEnabled(bool bEnable = true) { m_bKeyboardEnabled = bEnable; }
    virtual bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();

    virtual CControlUI* FindControl(FINDCONTROLPROC Proc, void* pData, UINT uFlags);

    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    void NeedUpdate();
    void NeedParentUpdate();
    DWORD GetAdjustColor(DWORD dwColor) const;

    virtual void Init();
    virtual void DoInit() {}

    // Raw event entry: runs DoEvent.
    void Event(TEventUI& event) { DoEvent(event); }
    virtual void DoEvent(TEventUI& event);

    virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
    CControlUI* ApplyAttributeList(LPCTSTR pstrList);

    virtual SIZE EstimateSize(SIZE szAvailable);

    virtual void DoPaint(HDC hDC, const RECT& rcPaint);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);

    virtual void DoPostPaint(HDC, const RECT&) {}

    // The virtual window (the page) the control's notifications belong to: its own `virtualwnd`
    // or that of its nearest ancestor that has one; empty for none.
    virtual CDuiString GetVirtualWnd() const;
    void SetVirtualWnd(LPCTSTR pstrValue) { m_sVirtualWnd = pstrValue; }

    // Whether a press on the control inside the window's caption is a click rather than a window
    // drag: the `captionclick` attribute when given, otherwise whether the control takes input
    // (it is a tab stop or sets the cursor: an enabled button, check box, edit ...).
    virtual bool IsCaptionClick() const;
    void SetCaptionClick(bool bClick) { m_captionClick = bClick ? 1 : 0; }

protected:
    // Stores a value unless it is the value already there; true when it changed.
    template <typename Field, typename Value>
    static bool Store(Field& field, const Value& value) {
        if (field == value) return false;
        field = value;
        return true;
    }
    // Stores a value the control paints; the control repaints when it changed.
    template <typename Field, typename Value>
    bool SetPainted(Field& field, const Value& value) {
        bool changed = Store(field, value);
        if (changed) Invalidate();
        return changed;
    }
    // Stores a value the layout depends on; the parent lays out again when it changed.
    template <typename Field, typename Value>
    bool SetLaidOut(Field& field, const Value& value) {
        bool changed = Store(field, value);
        if (changed) NeedParentUpdate();
        return changed;
    }
    // A size or size limit: a negative value is ignored.
    void SetLaidOutSize(int& field, int value);
    // Takes a focus event (set or kill) into m_bFocused, repainting when asked; false for other events.
    bool TakeFocusEvent(const TEventUI& event, bool repaint = true);
    // Text colours with the window's defaults standing in for a colour of 0.
    DWORD DefaultedTextColor(DWORD own) const;
    DWORD DefaultedDisabledTextColor(DWORD own) const;

    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    bool m_bUpdateNeeded = true;
    bool m_bMenuUsed = false;
    RECT m_rcItem;
    RECT m_rcPadding;
    SIZE m_cXY;
    SIZE m_cxyFixed;
    SIZE m_cxyMin;
    SIZE m_cxyMax{9999, 9999};
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bSetPos = false;  // guards re-entrant SetPos

    CDuiString m_sText;
    CDuiString m_sToolTip;
    TCHAR m_chShortcut = 0;
    CDuiString m_sUserData;
    std::uintptr_t m_pTag = 0;

    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    CDuiString m_sBkImage;
    CDuiString m_sForeImage;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwFocusBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound;
    RECT m_rcPaint;
    CDuiString m_sVirtualWnd;
    int m_captionClick = -1;  // -1: not given, decided by the control's flags
};

// Writes the one log line of a typed lookup that found a control of another kind.
void ReportWrongControlType(LPCTSTR name, LPCTSTR found, LPCTSTR wanted);

// The control as a T (a class declared with DUI_DECLARE_CONTROL, or CControlUI), checked through
// GetInterface: null for no control, and null with a log line for a control of another kind.
template <typename T>
T* ControlAs(CControlUI* control, LPCTSTR name) {
    static_assert(std::is_same_v<typename T::DeclaredControl, T>, "T declares no identity of its own (DUI_DECLARE_CONTROL)");
    if (!control) return nullptr;
    if (void* p = control->GetInterface(T::kInterfaceName)) return static_cast<T*>(p);
    ReportWrongControlType(name, control->GetClass(), T::kClassName);
    return nullptr;
}

// Parses "l,t,r,b" (missing numbers are 0).
RECT ParseRect(LPCTSTR value);
SIZE ParseSize(LPCTSTR value);
// Parses a colour: "#AARRGGBB", "AARRGGBB", "#RRGGBB" (opaque) or "0x..."; 0 on bad input.
DWORD ParseColor(LPCTSTR value);
bool ParseBool(LPCTSTR value);

}  // namespace DuiLib
