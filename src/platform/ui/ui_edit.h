/*
 * Declares two controls that own a CTextEditor each and implement ITextEditHost privately, so the
 * editor can ask for box, font, style or scroll position and report changed text. Limit, read-only
 * and digits-only live in the editor's model and are read back from it; the controls keep what the
 * model does not know, such as padding, images, mask character and the keys they want. Changes go
 * through the controls' setters, so that m_sText and the scroll range keep up with the model.
 */
#pragma once
// Text input: the one-line edit and the multi-line rich edit. Both run on one editor
// (ui_text_editor.h): caret by mouse and keys, selection, clipboard, undo, input methods,
// UTF-16 limits; the edit adds passwords and digits-only, the rich edit wrapping and scrolling.

#include "platform/ui/ui_container.h"
#include "platform/ui/ui_control_state.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_text_editor.h"

namespace DuiLib {

class CEditUI : public CLabelUI, private ITextEditHost {
public:
    DUI_DECLARE_CONTROL(CEditUI, CLabelUI, L"EditUI", L"Edit")
    CEditUI();
    UINT GetControlFlags() const override;

    void SetEnabled(bool bEnable = true) override;
    void SetText(LPCTSTR pstrText) override;
    void SetMaxChar(UINT uMax);
    // In UTF-16 units; 0 means no limit.
    UINT GetMaxChar() const { return static_cast<UINT>(m_editor.Model().Limit()); }
    void SetReadOnly(bool bReadOnly);
    bool IsReadOnly() const { return m_editor.Model().ReadOnly(); }
    void SetNumberOnly(bool bNumberOnly);
    bool IsNumberOnly() const { return m_editor.Model().NumberOnly(); }
    void SetPasswordMode(bool bPasswordMode);
    bool IsPasswordMode() const { return m_editor.IsPassword(); }
    void SetPasswordChar(TCHAR cPasswordChar);
    TCHAR GetPasswordChar() const { return m_cPasswordChar; }
    void SetNativeEditBkColor(DWORD c) { m_dwEditbkColor = c; }
    void SetSel(long nStartChar, long nEndChar);
    void SetSelAll();
    void SetReplaceSel(LPCTSTR lpszReplace);
    // Handed out const, because a change made directly on the editor's model would miss the
    // updates that the control's setters add.
    const CTextEditor& GetEditor() const { return m_editor; }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintStatusImage(HDC hDC) override;
    void PaintText(HDC hDC) override;

protected:
    RECT EditTextRect() const override;
    int EditFont() const override { return m_iFont; }
    UINT EditTextStyle() const override { return m_uTextStyle; }
    // CEditUI has no GetText of its own, so inherited code that reads m_sText depends on this
    // copy.
    void EditTextChanged() override { m_sText = m_editor.Model().Text(); }

    CTextEditor m_editor{*this, *this};
    // Kept here as well as passed to the editor, because SetPassword takes mode and character
    // together and SetPasswordMode is given just the mode.
    TCHAR m_cPasswordChar = L'*';
    CControlStateUI m_uButtonState{*this};
    DWORD m_dwEditbkColor = 0xFFFFFFFF;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

class CRichEditUI : public CContainerUI, private ITextEditHost {
public:
    DUI_DECLARE_CONTROL(CRichEditUI, CContainerUI, L"RichEditUI", L"RichEdit")
    CRichEditUI();
    UINT GetControlFlags() const override;

    bool IsWantTab() const { return m_bWantTab; }
    void SetWantTab(bool b = true) { m_bWantTab = b; }
    bool IsWantReturn() const { return m_bWantReturn; }
    // Besides the handling in OnLineKey, this decides whether GetControlFlags reports
    // UIFLAG_WANTRETURN.
    void SetWantReturn(bool b = true) { m_bWantReturn = b; }
    bool IsWantCtrlReturn() const { return m_bWantCtrlReturn; }
    void SetWantCtrlReturn(bool b = true) { m_bWantCtrlReturn = b; }
    bool IsReadOnly() const { return m_editor.Model().ReadOnly(); }
    void SetReadOnly(bool b = true);
    bool GetWordWrap() const { return m_bWordWrap; }
    void SetWordWrap(bool b = true);
    int GetFont() const { return m_iFont; }
    void SetFont(int index);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD c);
    int GetLimitText() const { return m_editor.Model().Limit(); }
    void SetLimitText(int iChars);
    long GetTextLength() const;
    CDuiString GetText() const override;
    void SetText(LPCTSTR pstrText) override;
    void GetSel(long& nStartChar, long& nEndChar) const;
    int SetSel(long nStartChar, long nEndChar);
    void ReplaceSel(LPCTSTR lpszNewText, bool bCanUndo = false);
    CDuiString GetSelText() const;
    int SetSelAll() { return SetSel(0, -1); }
    // The -1 collapses the selection to the caret; the 0 has no effect.
    int SetSelNone() { return SetSel(-1, 0); }
    int GetLineCount();
    RECT GetTextPadding() const { return m_rcTextPadding; }
    void SetTextPadding(RECT rc);
    const CTextEditor& GetEditor() const { return m_editor; }

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    RECT EditTextRect() const override;
    int EditFont() const override { return m_iFont; }
    int EditScrollTop() const override { return GetScrollPos().cy; }
    // The editor scrolls vertically alone, so the horizontal position is set to 0.
    void EditScrollTo(int top) override { SetScrollPos(SIZE{0, top}); }
    void EditTextChanged() override;
    // Sets the scroll range for the text as it is laid out now.
    void UpdateScrollRange();
    // Return and Tab as the want flags say; true when the key was taken.
    bool OnLineKey(const TEventUI& event);

    // Built before the members below it have their values, so the editor's constructor may keep
    // the references but must not call the host: EditFont would read m_iFont too early.
    CTextEditor m_editor{*this, *this};
    bool m_bWantTab = false;
    bool m_bWantReturn = true;
    bool m_bWantCtrlReturn = true;
    bool m_bWordWrap = true;
    int m_iFont = -1;
    DWORD m_dwTextColor = 0;
    // Has no initialiser here; the constructor's body gives it 2 on each side.
    RECT m_rcTextPadding;
};

}  // namespace DuiLib
