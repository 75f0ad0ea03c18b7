#pragma once
// The paint manager: one per window. It owns the control tree's root, lays it out and paints it,
// turns window messages into control events, routes notifications to notifiers, offers message
// filters, control timers, focus, fonts, default attributes and option groups.

#include "platform/ui/ui_bus.h"
#include "platform/ui/ui_control.h"
#include "platform/ui/ui_render.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DuiLib {

class CTooltipTracker;

// Message filters in the order they were added. They may change while they are offered a message
// (a filter adds or removes filters, or closes the window): a removed filter is skipped, an added
// one first hears the next message, and the walk stops at once when the list itself goes. A walk
// copies nothing: while one runs, a removal leaves an empty slot and an addition goes to the end;
// the slots are closed when the last walk ends.
class CMessageFilterList {
public:
    CMessageFilterList() = default;
    CMessageFilterList(const CMessageFilterList&) = delete;
    CMessageFilterList& operator=(const CMessageFilterList&) = delete;
    ~CMessageFilterList();
    bool Add(IMessageFilterUI* filter);     // false when listed already
    bool Remove(IMessageFilterUI* filter);  // false when not listed
    // Offers the message to the filters in turn until one handles it (its answer goes to lRes).
    bool Offer(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

private:
    struct Walk {
        Walk* outer;
        bool listGone;
    };
    std::vector<IMessageFilterUI*> m_filters;  // null: removed while a walk ran
    Walk* m_walk = nullptr;                    // the innermost walk running
    bool m_holes = false;
};

class CPaintManagerUI {
public:
    CPaintManagerUI();
    ~CPaintManagerUI();
    CPaintManagerUI(const CPaintManagerUI&) = delete;
    CPaintManagerUI& operator=(const CPaintManagerUI&) = delete;

    // ----- process-wide settings -----
    static HINSTANCE GetInstance() { return 1; }
    // The program folder (with a trailing '/'); skins and images are found below the resource path.
    static CDuiString GetInstancePath();
    static void SetInstancePath(LPCTSTR path);
    static CDuiString GetResourcePath();
    static void SetResourcePath(LPCTSTR pStrPath);
    static void SetInstance(HINSTANCE) {}
    // Resolves a skin-relative name ("skins\green\x.png" works too) to a UTF-8 path.
    static std::string ResolvePath(LPCTSTR name);
    static std::string ResolvePathUncached(LPCTSTR name);
    // Re-reads every skin: drops cached skin trees and images and repaints every window.
    static void ReloadSkin();
    static void MessageLoop();
    static void Term();
    // Makes the calling (UI) thread's font map now: the font configuration is then read on the
    // font library's own thread while the caller goes on, instead of in front of the first text.
    static void PrepareFonts();
    static bool TranslateMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // ----- the window -----
    void Init(HWND hWnd);
    HWND GetPaintWindow() const { return m_hWndPaint; }
    HDC GetPaintDC() const { return m_hDcMeasure; }  // a measuring context
    POINT GetMousePos() const { return m_ptLastMousePos; }
    SIZE GetClientSize() const;
    SIZE GetInitSize() const { return m_szInitWindowSize; }
    void SetInitSize(int cx, int cy);
    RECT& GetSizeBox() { return m_rcSizeBox; }
    void SetSizeBox(const RECT& rc) { m_rcSizeBox = rc; }
    RECT& GetCaptionRect() { return m_rcCaption; }
    void SetCaptionRect(const RECT& rc) { m_rcCaption = rc; }
    SIZE GetRoundCorner() const { return m_szRoundCorner; }
    void SetRoundCorner(int cx, int cy) { m_szRoundCorner = SIZE{cx, cy}; }
    SIZE GetMinInfo() const { return m_szMinWindow; }
    void SetMinInfo(int cx, int cy) { m_szMinWindow = SIZE{cx, cy}; }
    SIZE GetMaxInfo() const { return m_szMaxWindow; }
    void SetMaxInfo(int cx, int cy) { m_szMaxWindow = SIZE{cx, cy}; }
    void SetBackgroundTransparent(bool bTrans) { m_bTransparent = bTrans; }
    bool IsBackgroundTransparent() const { return m_bTransparent; }
    void SetTransparent(int nOpacity) { m_nOpacity = nOpacity; }
    void SetHSL(bool bUseHSL, short H, short S, short L);
    DWORD GetAdjustColor(DWORD dwColor) const;

    // ----- the tree -----
    bool AttachDialog(CControlUI* pControl);
    bool InitControls(CControlUI* pControl, CControlUI* pParent = nullptr);
    void ReapObjects(CControlUI* pControl);
    CControlUI* GetRoot() const { return m_pRoot; }
    CControlUI* FindControl(POINT pt) const;
    CControlUI* FindControl(LPCTSTR pstrName) const;
    // The control of that name as a T (see ControlAs): null when there is none or it is another kind.
    template <typename T>
    T* FindControlAs(LPCTSTR pstrName) const {
        return ControlAs<T>(FindControl(pstrName), pstrName);
    }
    CControlUI* FindSubControlByPoint(CControlUI* pParent, POINT pt) const;
    CControlUI* FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const;
    CControlUI* FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex = 0);
    std::vector<CControlUI*> FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass);
    void NameChanged(CControlUI* pControl, LPCTSTR oldName);

    bool AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    std::vector<CControlUI*>* GetOptionGroup(LPCTSTR pStrGroupName);
    void RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl);
    void RemoveAllOptionGroups();

    // ----- focus and capture -----
    CControlUI* GetFocus() const { return m_pFocus; }
    void SetFocus(CControlUI* pControl);
    void SetFocusNeeded(CControlUI* pControl);
    bool SetNextTabControl(bool bForward = true);
    void SetCapture();
    void ReleaseCapture();
    bool IsCaptured() const { return m_bMouseCapture; }

    // ----- painting -----
    void Invalidate(const RECT& rcItem);
    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    void NeedUpdate() { m_bUpdateNeeded = true; }
    // Lays the tree out when needed and paints rcPaint into cr (client coordinates).
    void Paint(cairo_t* cr, const RECT& rcPaint);
    // Lays out now (also done before every paint).
    void LayoutIfNeeded();
    // Renders the whole client area into a new image surface / a PNG file.
    cairo_surface_t* RenderToSurface();
    bool RenderToPng(const std::string& utf8Path);
    int PaintCount() const { return m_nPaintCount; }

    // ----- fonts and defaults -----
    int AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    void SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic);
    TFontInfo* GetFontInfo(int id);
    TFontInfo* GetDefaultFontInfo();
    int GetCustomFontCount() const;
    void RemoveAllFonts();
    DWORD GetDefaultFontColor() const { return m_dwDefaultFontColor; }
    void SetDefaultFontColor(DWORD c) { SetDefaultColor(m_dwDefaultFontColor, c); }
    DWORD GetDefaultDisabledColor() const { return m_dwDefaultDisabledColor; }
    void SetDefaultDisabledColor(DWORD c) { SetDefaultColor(m_dwDefaultDisabledColor, c); }
    DWORD GetDefaultLinkFontColor() const { return m_dwDefaultLinkFontColor; }
    void SetDefaultLinkFontColor(DWORD c) { SetDefaultColor(m_dwDefaultLinkFontColor, c); }
    DWORD GetDefaultLinkHoverFontColor() const { return m_dwDefaultLinkHoverFontColor; }
    void SetDefaultLinkHoverFontColor(DWORD c) { SetDefaultColor(m_dwDefaultLinkHoverFontColor, c); }
    DWORD GetDefaultSelectedBkColor() const { return m_dwDefaultSelectedBkColor; }
    void SetDefaultSelectedBkColor(DWORD c) { SetDefaultColor(m_dwDefaultSelectedBkColor, c); }
    void AddDefaultAttributeList(LPCTSTR pStrControlName, LPCTSTR pStrControlAttrList);
    LPCTSTR GetDefaultAttributeList(LPCTSTR pStrControlName) const;
    void RemoveAllDefaultAttributeList();
    // Shares fonts, default attributes and images of another manager (sub-menus use it).
    void UseParentResource(CPaintManagerUI* pm) { m_pParentResourcePM = pm; }
    CPaintManagerUI* GetParentResource() const { return m_pParentResourcePM; }
    std::shared_ptr<TImageInfo> GetImage(LPCTSTR bitmap);

    // ----- notifications, filters, timers -----
    bool AddNotifier(INotifyUI* pControl);
    bool RemoveNotifier(INotifyUI* pControl);
    void SendNotify(TNotifyUI& Msg, bool bAsync = false);
    void SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam = 0, LPARAM lParam = 0,
                    bool bAsync = false);
    bool AddPreMessageFilter(IMessageFilterUI* pFilter);
    bool RemovePreMessageFilter(IMessageFilterUI* pFilter);
    bool AddMessageFilter(IMessageFilterUI* pFilter);
    bool RemoveMessageFilter(IMessageFilterUI* pFilter);
    bool AddPostPaint(CControlUI* pControl);
    bool RemovePostPaint(CControlUI* pControl);
    bool SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse);
    bool KillTimer(CControlUI* pControl, UINT nTimerID);
    void KillTimer(CControlUI* pControl);
    void RemoveAllTimers();
    void AddDelayedCleanup(CControlUI* pControl);

    // The window procedure side: pre-message filters run here for posted messages.
    bool PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);
    // Message filters, then the built-in handling of input, paint and timers.
    bool MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes);

    // Key state as last seen in input (Ctrl, Shift).
    static bool IsKeyDown(WPARAM vk);
    static void SetKeyState(WPARAM vk, bool down);

private:
    // Stores a default colour; the window repaints when it changed.
    void SetDefaultColor(DWORD& field, DWORD color);

    struct TimerInfo {
        CControlUI* pSender;
        UINT nLocalID;
        UINT uWinTimer;
        bool bKilled;
    };
    void DispatchEvent(CControlUI* pControl, TEventUI& ev);
    void FlushAsyncNotify();

    // A handler may run a nested loop (a question, a wait) in which the delayed cleanup would free
    // the very control whose click or event is being delivered. While anything is delivered the
    // cleanup waits for the delivery's end, and a note whose sender was taken away meanwhile goes
    // to no further notifier.
    class Delivery;
    struct NoteRound {
        CControlUI* sender;
        bool senderGone;
    };
    int m_deliveries = 0;
    bool m_cleanupWaits = false;
    std::vector<NoteRound*> m_noteRounds;
    void SetHover(CControlUI* pNew, POINT pt, WPARAM wParam);

    // ----- window messages, one handler each (ui_input.cpp) -----
    // A message as its handler sees it: the point it carries and its key state with Ctrl and Shift.
    struct InputMessage {
        UINT uMsg;
        WPARAM wParam;
        LPARAM lParam;
        POINT pt;
        std::uint16_t keyState;
    };
    // Answers whether the message was handled; a handler that paints sets lRes.
    using InputHandler = bool (CPaintManagerUI::*)(const InputMessage& msg, LRESULT& lRes);
    // The handler of a message; null for a message the manager leaves to the window.
    static InputHandler HandlerFor(UINT uMsg);
    // Sends a mouse event at the message's point, with its key state, to a control.
    void SendMouseEvent(const InputMessage& msg, CControlUI* c, int type, WPARAM eventWParam);
    // The control of this window at a point; null when there is none or it belongs to another.
    // Lays out first: input can come before the paint that would have (a window just shown or
    // resized while the loop was busy), and must meet the controls where they are drawn next.
    CControlUI* OwnControlAt(POINT pt);
    bool OnAsyncNotify(const InputMessage& msg, LRESULT& lRes);
    bool OnCleanup(const InputMessage& msg, LRESULT& lRes);
    bool OnPaint(const InputMessage& msg, LRESULT& lRes);
    bool OnSize(const InputMessage& msg, LRESULT& lRes);
    bool OnTimer(const InputMessage& msg, LRESULT& lRes);
    bool OnMouseMove(const InputMessage& msg, LRESULT& lRes);
    bool OnMouseLeave(const InputMessage& msg, LRESULT& lRes);
    bool OnButtonDown(const InputMessage& msg, LRESULT& lRes);
    bool OnButtonUp(const InputMessage& msg, LRESULT& lRes);
    bool OnRightButtonDown(const InputMessage& msg, LRESULT& lRes);
    bool OnContextMenu(const InputMessage& msg, LRESULT& lRes);
    bool OnMouseWheel(const InputMessage& msg, LRESULT& lRes);
    bool OnKey(const InputMessage& msg, LRESULT& lRes);
    bool OnClose(const InputMessage& msg, LRESULT& lRes);

    HWND m_hWndPaint = 0;
    HDC m_hDcMeasure = nullptr;
    cairo_surface_t* m_measureSurface = nullptr;
    CControlUI* m_pRoot = nullptr;
    CControlUI* m_pFocus = nullptr;
    CControlUI* m_pEventHover = nullptr;
    CControlUI* m_pEventClick = nullptr;
    CControlUI* m_pEventKey = nullptr;
    POINT m_ptLastMousePos{-1, -1};
    unsigned m_pointerLeaves = 0;  // WM_MOUSELEAVEs taken so far
    SIZE m_szMinWindow;
    SIZE m_szMaxWindow;
    SIZE m_szInitWindowSize;
    RECT m_rcSizeBox;
    SIZE m_szRoundCorner;
    RECT m_rcCaption;
    bool m_bTransparent = false;
    int m_nOpacity = 255;
    bool m_bUseHSL = false;
    short m_H = 180, m_S = 100, m_L = 100;
    bool m_bUpdateNeeded = false;
    bool m_bFirstLayout = true;
    bool m_bWindowInitSent = false;
    bool m_bMouseTracking = false;
    bool m_bMouseCapture = false;
    int m_nPaintCount = 0;

    std::vector<INotifyUI*> m_aNotifiers;
    std::vector<TimerInfo> m_aTimers;
    CMessageFilterList m_aPreMessageFilters;
    CMessageFilterList m_aMessageFilters;
    std::vector<CControlUI*> m_aPostPaintControls;
    std::vector<CControlUI*> m_aDelayedCleanup;
    std::deque<TNotifyUI> m_aAsyncNotify;
    std::multimap<std::wstring, CControlUI*> m_mNameHash;
    std::map<std::wstring, std::vector<CControlUI*>> m_mOptionGroup;

    std::unique_ptr<CTooltipTracker> m_tooltips;  // one of the message filters
    CPaintManagerUI* m_pParentResourcePM = nullptr;
    std::vector<std::unique_ptr<TFontInfo>> m_aCustomFonts;
    std::unique_ptr<TFontInfo> m_DefaultFontInfo;
    std::map<std::wstring, std::wstring> m_DefaultAttrHash;
    DWORD m_dwDefaultDisabledColor = 0xFFA7A6AA;
    DWORD m_dwDefaultFontColor = 0xFF000000;
    DWORD m_dwDefaultLinkFontColor = 0xFF0000FF;
    DWORD m_dwDefaultLinkHoverFontColor = 0xFFD3215F;
    DWORD m_dwDefaultSelectedBkColor = 0xFFBAE4FF;
    static UINT s_nextWinTimer;
};

// Checks (in builds with checks on) that a control call runs on the UI thread.
void CheckUIThread();

}  // namespace DuiLib
