#pragma once
// Text input: the shared editing model, the one-line edit and the multi-line rich edit.

#include "platform/ui/ui_container.h"
#include "platform/ui/ui_edit_core.h"
#include "platform/ui/ui_label.h"

#include <string>
#include <string_view>

namespace DuiLib {

// Shared editing model of the edit and rich edit controls.
struct TextEditState {
    std::wstring text;
    int caret = 0;
    int selStart = 0;
    int selEnd = 0;
    int limit = 0;  // in UTF-16 units; 0 = none
    bool readOnly = false;
    // Replaces the selection with s (cut to the limit); answers whether anything changed.
    bool Replace(std::wstring_view s);
    bool Backspace();
    bool Delete();
};


class CEditUI : public CLabelUI {
public:
    CEditUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    void SetText(LPCTSTR pstrText) override;
    void SetMaxChar(UINT uMax);
    UINT GetMaxChar() const { return static_cast<UINT>(m_edit.limit); }
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const { return m_edit.readOnly; }
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const { return m_bPasswordMode; }
    void SetPasswordChar(TCHAR cPasswordChar);
    TCHAR GetPasswordChar() const { return m_cPasswordChar; }
    void SetNativeEditBkColor(DWORD c) { m_dwEditbkColor = c; }
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    void SetReplaceSel(LPCTSTR lpszReplace);

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    void Changed();
    TextEditState m_edit;
    bool m_bPasswordMode = false;
    TCHAR m_cPasswordChar = L'*';
    UINT m_uButtonState = 0;
    DWORD m_dwEditbkColor = 0xFFFFFFFF;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

class CRichEditUI : public CContainerUI {
public:
    CRichEditUI();
    LPCTSTR GetClass() const override;
    void* GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override;

    bool IsWantTab() const { return m_bWantTab; }
    void SetWantTab(bool b = true) { m_bWantTab = b; }
    bool IsWantReturn() const { return m_bWantReturn; }
    void SetWantReturn(bool b = true) { m_bWantReturn = b; }
    bool IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
    void SetWantCtrlReturn(bool b = true) { m_bWantCtrlReturn = b; }
    bool IsReadOnly() const { return m_edit.readOnly; }
    void SetReadOnly(bool b = true) { m_edit.readOnly = b; }
    bool GetWordWrap() const { return m_bWordWrap; }
    void SetWordWrap(bool b = true);
    int GetFont() const { return m_iFont; }
    void SetFont(int index);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD c);
    int GetLimitText() const { return m_edit.limit; }
    void SetLimitText(int iChars);
    long GetTextLength() const;
    CDuiString GetText() const override;
    void SetText(LPCTSTR pstrText) override;
    void GetSel(long& nStartChar, long& nEndChar) const;
    int SetSel(long nStartChar, long nEndChar);
    void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo = false);
    CDuiString GetSelText() const;
    int SetSelAll() { return SetSel(0, -1); }
    int SetSelNone() { return SetSel(-1, 0); }
    int GetLineCount() const;
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc) { m_rcTextPadding = rc; Invalidate(); }

    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    void Changed();
    TextEditState m_edit;
    bool m_bWantTab = false;
    bool m_bWantReturn = true;
    bool m_bWantCtrlReturn = true;
    bool m_bWordWrap = true;
    bool m_bInited = false;
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    RECT m_rcTextPadding;
};

}  // namespace DuiLib
