/*
 * Runs the control tree of one window: layout and painting, lookup by point, name or class, focus,
 * timers, fonts, and the delivery of events and notifications. A paint first brings the layout up
 * to date, then draws the tree and the post-paint controls. Notifications go straight to the
 * listeners, or into a queue when asked for or when a draw is running. Controls that leave through
 * AddDelayedCleanup are first cut off from the manager's tables and deleted later, because their
 * own handlers may still be running. Much of the code relies on copies and flags, as a handler may
 * change the lists in use.
 */
#include "platform/ui/ui_manager.h"

#include "platform/ui/ui_container.h"
#include "platform/ui/ui_draw_scope.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager_internal.h"
#include "platform/ui/ui_markup.h"
#include "platform/ui/ui_outside_images.h"
#include "platform/ui/ui_tooltip.h"
#include "platform/ui/ui_window.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <unordered_set>
#include <unordered_map>

namespace DuiLib {

namespace {
using kit::Contains;
using kit::kMsgAsyncNotify;
using kit::kMsgCleanup;

// Adds the item unless it is listed already; false when it was.
template <typename T>
bool AddOnce(std::vector<T*>& list, T* item) {
    if (Contains(list, item)) return false;
    list.push_back(item);
    return true;
}

// The render engine remembers a decoded image only while somebody holds it, and a control holds
// its image only while it draws: without a hold every paint decoded every image it drew again (a
// list of thumbnails decoded all those in view on each scroll step). The UI thread keeps the last
// kHeldImages images drawn through a paint manager; the oldest is let go first.
constexpr size_t kHeldImages = 256;

void HoldDrawnImage(const std::shared_ptr<TImageInfo>& image) {
    static auto* held = new std::deque<std::shared_ptr<TImageInfo>>();
    // An image already held keeps its place, so the order is that of first being held, not of last
    // use.
    if (!image || std::find(held->begin(), held->end(), image) != held->end()) return;
    held->push_back(image);
    if (held->size() > kHeldImages) held->pop_front();
}

// False when the item is not listed.
template <typename T>
bool RemoveOnce(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// Accepts whatever control it is offered: choosing by point is left to FindControl, which gets
// UIFIND_HITTEST and the point as data.
CControlUI* FindFromPoint(CControlUI* c, void*) { return c; }

struct NameIndex {
    // Points from a control to its entry in m_mNameHash, so the entry can be removed after the
    // control's name has changed. Multimap iterators survive the insertion and removal of other
    // entries.
    std::unordered_map<CControlUI*, std::multimap<std::wstring, CControlUI*>::iterator> where;
};
std::unordered_map<const CPaintManagerUI*, NameIndex>& NameIndexes() {
    static auto* idx = new std::unordered_map<const CPaintManagerUI*, NameIndex>();
    return *idx;
}

struct NameFind {
    const wchar_t* name;
};
CControlUI* FindByName(CControlUI* c, void* data) {
    return c->GetName() == static_cast<NameFind*>(data)->name ? c : nullptr;
}

struct ClassFind {
    const wchar_t* cls;
    int index;
    std::vector<CControlUI*>* all;
};
CControlUI* FindByClass(CControlUI* c, void* data) {
    auto* f = static_cast<ClassFind*>(data);
    if (std::wcscmp(c->GetClass(), f->cls) != 0) return nullptr;
    // Returning null keeps the walk going, so all matches are collected.
    if (f->all) {
        f->all->push_back(c);
        return nullptr;
    }
    // Counts down over the matches: index 2 passes two of them (2, then 1) and returns the third.
    // A negative index finds nothing.
    return f->index-- == 0 ? c : nullptr;
}

CControlUI* CollectDirty(CControlUI* c, void* data) {
    if (c->IsUpdateNeeded()) static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
    return nullptr;
}

// Lays out again every control in sight that asked for it (parents before their children); one
// out of sight waits until it comes into sight, so the walk costs what can be seen, not every row.
void LayoutDirty(CControlUI* root) {
    // Gathered before any layout runs, as SetPos may change which controls are marked. The second
    // test below skips children that their parent's layout has already dealt with.
    std::vector<CControlUI*> dirty;
    root->FindControl(CollectDirty, &dirty, UIFIND_VISIBLE | UIFIND_ME_FIRST | UIFIND_UPDATETEST);
    for (CControlUI* c : dirty)
        if (c->IsUpdateNeeded()) c->SetPos(c->GetPos(), true);
}

// The managers with notes a draw held back in their queue (UI thread only).
std::unordered_set<const CPaintManagerUI*>& HeldNotes() {
    static std::unordered_set<const CPaintManagerUI*> held;
    return held;
}
}  // namespace

std::vector<CPaintManagerUI*>& kit::Managers() {
    // Allocated once and not freed, so a manager destroyed late at program exit can still take
    // itself off the list.
    static auto* list = new std::vector<CPaintManagerUI*>();
    return *list;
}

// Goes up when a manager is created or destroyed or gets a window; a remembered value that differs
// means the list or a window handle has changed.
std::uint64_t kit::g_managersGeneration = 1;

void CheckUIThread() {
#ifndef NDEBUG
    // Checked only in builds without NDEBUG; with it the function does nothing.
    if (!bus::IsUIThread()) {
        std::fprintf(stderr, "DuiLib: control called outside the UI thread\n");
        std::abort();
    }
#endif
}

UINT CPaintManagerUI::s_nextWinTimer = 0x1000;

CPaintManagerUI::CPaintManagerUI() {
    // A surface of one pixel is enough to have a cairo context for measuring before any window
    // exists.
    m_measureSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    m_hDcMeasure = cairo_create(m_measureSurface);
    // Has to exist before SetDefaultFont below, which fills it in.
    m_DefaultFontInfo = std::make_unique<TFontInfo>();
    kit::Managers().push_back(this);
    ++kit::g_managersGeneration;
    SetDefaultFont(L"WenQuanYi Micro Hei", 12, false, false, false);
}

CPaintManagerUI::~CPaintManagerUI() {
    HeldNotes().erase(this);
    RemoveAllTimers();
    std::vector<CControlUI*> cleanup;
    // Swapped out first, so that deleting a control cannot disturb the vector being walked.
    cleanup.swap(m_aDelayedCleanup);
    for (CControlUI* c : cleanup) delete c;
    CControlUI* root = m_pRoot;
    // Cleared before the delete, so calls made while the tree is torn down find no root.
    m_pRoot = nullptr;
    delete root;
    // The name tables go after the controls, which may still reach them while being deleted. The
    // index holds iterators into the hash, so both are dropped together.
    m_mNameHash.clear();
    NameIndexes().erase(this);
    auto& list = kit::Managers();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    ++kit::g_managersGeneration;
    cairo_destroy(m_hDcMeasure);
    cairo_surface_destroy(m_measureSurface);
}

void CPaintManagerUI::MessageLoop() { RunMessageLoop(); }

void CPaintManagerUI::Term() {
    StopOutsidePictureWorker();
    CMarkupCache::Clear();
}

// Pango creates its default font map on first request; asking here moves that cost ahead of the
// first text.
void CPaintManagerUI::PrepareFonts() { pango_cairo_font_map_get_default(); }

// ----- window -----

void CPaintManagerUI::Init(HWND hWnd) {
    m_hWndPaint = hWnd;
    ++kit::g_managersGeneration;
    m_bUpdateNeeded = true;
    // A second Init with another window keeps the tracker, so its filter is not registered twice.
    if (!m_tooltips) {
        m_tooltips = std::make_unique<CTooltipTracker>(*this);
        AddMessageFilter(m_tooltips.get());
    }
}

SIZE CPaintManagerUI::GetClientSize() const {
    RECT rc;
    if (m_hWndPaint && GetClientRect(m_hWndPaint, &rc)) return SIZE{RectWidth(rc), RectHeight(rc)};
    // Without a window the initial size stands in, which lets RenderToSurface lay out and draw
    // with no window at all.
    return m_szInitWindowSize;
}

void CPaintManagerUI::SetInitSize(int cx, int cy) {
    m_szInitWindowSize = SIZE{cx, cy};
    // The window is resized only while no dialog is attached; later calls just store the size.
    if (!m_pRoot && m_hWndPaint && cx > 0 && cy > 0) {
        RECT rc;
        GetWindowRect(m_hWndPaint, &rc);
        SetWindowPos(m_hWndPaint, 0, 0, 0, cx, cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
}

void CPaintManagerUI::SetHSL(bool bUseHSL, short H, short S, short L) {
    m_bUseHSL = bUseHSL;
    m_H = H;
    m_S = S;
    m_L = L;
    Invalidate();
}

DWORD CPaintManagerUI::GetAdjustColor(DWORD dwColor) const {
    if (!m_bUseHSL) return dwColor;
    return CRenderEngine::AdjustColor(dwColor, m_H, m_S, m_L);
}

// ----- tree -----

bool CPaintManagerUI::AttachDialog(CControlUI* pControl) {
    if (!pControl) return false;
    // Done while the old tree is still in place, so the control losing focus gets its event and
    // notification.
    SetFocus(nullptr);
    m_pEventKey = m_pEventHover = m_pEventClick = nullptr;
    // The old root is queued rather than deleted, because this call may come from a handler inside
    // it.
    if (m_pRoot && m_pRoot != pControl) AddDelayedCleanup(m_pRoot);
    m_pRoot = pControl;
    m_bUpdateNeeded = true;
    m_bFirstLayout = true;
    InitControls(pControl, nullptr);
    if (!pControl->GetParent()) pControl->Init();
    Invalidate();
    return true;
}

bool CPaintManagerUI::InitControls(CControlUI* pControl, CControlUI* pParent) {
    if (!pControl) return false;
    // Must come before the names are registered: NameChanged records only controls whose manager
    // is this one.
    pControl->SetManager(this, pParent ? pParent : pControl->GetParent(), true);
    // Register every name of the subtree.
    struct Reg {
        static CControlUI* Proc(CControlUI* c, void* data) {
            auto* pm = static_cast<CPaintManagerUI*>(data);
            if (!c->GetName().empty()) pm->NameChanged(c, nullptr);
            return nullptr;
        }
    };
    pControl->FindControl(&Reg::Proc, this, UIFIND_ALL);
    return true;
}

// Ignores the second argument and reads the control's present name, so call it once the new name
// is stored. The old entry is found through the control, not the name; an empty name just removes
// it.
void CPaintManagerUI::NameChanged(CControlUI* pControl, LPCTSTR) {
    auto& where = NameIndexes()[this].where;
    auto it = where.find(pControl);
    if (it != where.end()) {
        m_mNameHash.erase(it->second);
        where.erase(it);
    }
    if (!pControl->GetName().empty() && pControl->GetManager() == this)
        where[pControl] = m_mNameHash.emplace(pControl->GetName(), pControl);
}

// Makes the manager forget one control. It does not descend into children, so AddDelayedCleanup
// calls it for the whole subtree.
void CPaintManagerUI::ReapObjects(CControlUI* pControl) {
    if (!pControl) return;
    if (pControl == m_pEventKey) m_pEventKey = nullptr;
    if (pControl == m_pEventHover) m_pEventHover = nullptr;
    if (pControl == m_pEventClick) m_pEventClick = nullptr;
    if (pControl == m_pFocus) m_pFocus = nullptr;
    KillTimer(pControl);
    auto idx = pControl->GetName().empty() ? NameIndexes().end() : NameIndexes().find(this);  // names only
    if (idx != NameIndexes().end()) {
        auto it = idx->second.where.find(pControl);
        if (it != idx->second.where.end()) {
            m_mNameHash.erase(it->second);
            idx->second.where.erase(it);
        }
    }
    for (NoteRound* round : m_noteRounds)
        if (round->sender == pControl) round->senderGone = true;
    // Tells a delivery in progress to stop before its next listener, as the note's sender is going
    // away.
    m_aAsyncNotify.erase(std::remove_if(m_aAsyncNotify.begin(), m_aAsyncNotify.end(),
                                        [&](const TNotifyUI& n) { return n.pSender == pControl; }),
                         m_aAsyncNotify.end());
    m_aPostPaintControls.erase(std::remove(m_aPostPaintControls.begin(), m_aPostPaintControls.end(), pControl),
                               m_aPostPaintControls.end());
    // A group emptied here stays in the map, unlike in RemoveOptionGroup, so GetOptionGroup can
    // return an empty vector.
    for (auto& [name, group] : m_mOptionGroup) group.erase(std::remove(group.begin(), group.end(), pControl), group.end());
}

CControlUI* CPaintManagerUI::FindControl(POINT pt) const {
    if (!m_pRoot) return nullptr;
    return m_pRoot->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindControl(LPCTSTR pstrName) const {
    if (!pstrName) return nullptr;
    // When several controls share a name, which of them comes back is not defined.
    // FindSubControlByName narrows the search to one subtree.
    auto it = m_mNameHash.find(pstrName);
    return it == m_mNameHash.end() ? nullptr : it->second;
}

CControlUI* CPaintManagerUI::FindSubControlByPoint(CControlUI* pParent, POINT pt) const {
    if (!pParent) pParent = m_pRoot;
    if (!pParent) return nullptr;
    return pParent->FindControl(FindFromPoint, &pt, UIFIND_VISIBLE | UIFIND_HITTEST | UIFIND_TOP_FIRST);
}

CControlUI* CPaintManagerUI::FindSubControlByName(CControlUI* pParent, LPCTSTR pstrName) const {
    if (!pParent) pParent = m_pRoot;
    if (!pParent || !pstrName) return nullptr;
    NameFind f{pstrName};
    return pParent->FindControl(FindByName, &f, UIFIND_ALL);
}

CControlUI* CPaintManagerUI::FindSubControlByClass(CControlUI* pParent, LPCTSTR pstrClass, int iIndex) {
    if (!pParent) pParent = m_pRoot;
    if (!pParent) return nullptr;
    ClassFind f{pstrClass, iIndex, nullptr};
    return pParent->FindControl(FindByClass, &f, UIFIND_ALL);
}

std::vector<CControlUI*> CPaintManagerUI::FindSubControlsByClass(CControlUI* pParent, LPCTSTR pstrClass) {
    std::vector<CControlUI*> all;
    if (!pParent) pParent = m_pRoot;
    if (!pParent) return all;
    ClassFind f{pstrClass, 0, &all};
    pParent->FindControl(FindByClass, &f, UIFIND_ALL);
    return all;
}

bool CPaintManagerUI::AddOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    // Creates the group on first use; false means the control was in it already.
    return AddOnce(m_mOptionGroup[pStrGroupName], pControl);
}

std::vector<CControlUI*>* CPaintManagerUI::GetOptionGroup(LPCTSTR pStrGroupName) {
    auto it = m_mOptionGroup.find(pStrGroupName);
    // Points into the map, so it is valid only until the group is erased, which also happens when
    // RemoveOptionGroup takes its last member.
    return it == m_mOptionGroup.end() ? nullptr : &it->second;
}

void CPaintManagerUI::RemoveOptionGroup(LPCTSTR pStrGroupName, CControlUI* pControl) {
    auto it = m_mOptionGroup.find(pStrGroupName);
    if (it == m_mOptionGroup.end()) return;
    auto& g = it->second;
    g.erase(std::remove(g.begin(), g.end(), pControl), g.end());
    if (g.empty()) m_mOptionGroup.erase(it);
}

void CPaintManagerUI::RemoveAllOptionGroups() { m_mOptionGroup.clear(); }

// ----- focus -----

void CPaintManagerUI::SetFocus(CControlUI* pControl) {
    CheckUIThread();
    if (pControl == m_pFocus) return;
    if (m_pFocus) {
        CControlUI* old = m_pFocus;
        // Cleared before the event goes out: a handler that calls SetFocus itself then does not
        // send the loss a second time.
        m_pFocus = nullptr;
        TEventUI ev;
        ev.Type = UIEVENT_KILLFOCUS;
        ev.pSender = pControl;
        ev.wParam = reinterpret_cast<WPARAM>(pControl);
        DispatchEvent(old, ev);
        SendNotify(old, DUI_MSGTYPE_KILLFOCUS);
    }
    // The old control has lost the focus by now, so a target that is hidden, disabled or of
    // another manager leaves nobody focused.
    if (!pControl || pControl->GetManager() != this || !pControl->IsVisible() || !pControl->IsEnabled()) return;
    m_pFocus = pControl;
    TEventUI ev;
    ev.Type = UIEVENT_SETFOCUS;
    ev.pSender = pControl;
    DispatchEvent(pControl, ev);
    // The event handler may have moved the focus on, in which case this control is not announced
    // as focused.
    if (m_pFocus == pControl) SendNotify(pControl, DUI_MSGTYPE_SETFOCUS);
}

void CPaintManagerUI::SetFocusNeeded(CControlUI* pControl) { SetFocus(pControl); }

bool CPaintManagerUI::SetNextTabControl(bool bForward) {
    if (!m_pRoot) return false;
    struct Collect {
        static CControlUI* Proc(CControlUI* c, void* data) {
            if ((c->GetControlFlags() & UIFLAG_TABSTOP) && c->IsVisible() && c->IsEnabled())
                static_cast<std::vector<CControlUI*>*>(data)->push_back(c);
            return nullptr;
        }
    };
    std::vector<CControlUI*> stops;
    m_pRoot->FindControl(&Collect::Proc, &stops, UIFIND_VISIBLE | UIFIND_ENABLED);
    if (stops.empty()) return false;
    auto it = std::find(stops.begin(), stops.end(), m_pFocus);
    // Without a focused stop, both directions begin at the first one.
    size_t i = 0;
    if (it != stops.end()) {
        size_t cur = static_cast<size_t>(it - stops.begin());
        // Wraps at both ends. With three stops, forward from 2 gives (2 + 1) % 3 = 0 and backward
        // from 0 gives (0 + 3 - 1) % 3 = 2; adding the size first keeps the unsigned value from
        // going below zero.
        i = bForward ? (cur + 1) % stops.size() : (cur + stops.size() - 1) % stops.size();
    }
    SetFocus(stops[i]);
    return true;
}

void CPaintManagerUI::SetCapture() {
    DuiLib::SetCapture(m_hWndPaint);
    m_bMouseCapture = true;
}

void CPaintManagerUI::ReleaseCapture() {
    // The namespace is needed: a bare ReleaseCapture() would be this method calling itself without
    // end.
    DuiLib::ReleaseCapture();
    m_bMouseCapture = false;
}

// ----- painting -----

void CPaintManagerUI::Invalidate(const RECT& rcItem) {
    if (m_hWndPaint) InvalidateRect(m_hWndPaint, &rcItem);
}

void CPaintManagerUI::Invalidate() {
    if (m_hWndPaint) InvalidateRect(m_hWndPaint, nullptr);
}

void CPaintManagerUI::LayoutIfNeeded() {
    if (!m_pRoot) return;
    SIZE client = GetClientSize();
    RECT rc{0, 0, client.cx, client.cy};
    // A first layout, a request by the root or a changed client size lays out the whole tree;
    // otherwise only marked controls in sight are done.
    if (m_bFirstLayout || m_pRoot->IsUpdateNeeded() || !(m_pRoot->GetPos() == rc)) {
        m_bFirstLayout = false;
        m_pRoot->SetPos(rc, false);
    } else if (m_bUpdateNeeded) {
        LayoutDirty(m_pRoot);
    }
    m_bUpdateNeeded = false;
}

void CPaintManagerUI::Paint(cairo_t* cr, const RECT& rcPaint) {
    DrawScope drawing;  // what the paint notifies ("windowinit" first of all) comes after it
    LayoutIfNeeded();
    cairo_save(cr);
    if (m_bTransparent) {
        // SOURCE replaces the pixels. With cairo's default operator, painting with alpha 0 would
        // leave the old content standing.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
    } else {
        cairo_set_source_rgb(cr, 1, 1, 1);
    }
    cairo_rectangle(cr, rcPaint.left, rcPaint.top, RectWidth(rcPaint), RectHeight(rcPaint));
    cairo_fill(cr);
    cairo_restore(cr);
    if (m_pRoot) m_pRoot->DoPaint(cr, rcPaint);
    // A copy, since DoPostPaint may add or remove post-paint controls during the loop.
    std::vector<CControlUI*> post = m_aPostPaintControls;
    for (CControlUI* c : post) c->DoPostPaint(cr, rcPaint);
    ++m_nPaintCount;
    if (!m_bWindowInitSent && m_pRoot) {
        // Set before sending, so the note goes out once per manager, after the first paint that
        // had a root. As a draw is running, SendNotify queues it despite the false.
        m_bWindowInitSent = true;
        SendNotify(m_pRoot, DUI_MSGTYPE_WINDOWINIT, 0, 0, false);
    }
}

cairo_surface_t* CPaintManagerUI::RenderToSurface() {
    SIZE client = GetClientSize();
    if (client.cx <= 0 || client.cy <= 0) return nullptr;
    // The caller owns the surface returned and has to release it with cairo_surface_destroy. Null
    // comes back for an empty client area or an unusable surface.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, client.cx, client.cy);
    if (!CRenderEngine::SurfaceUsable(s)) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(s);
    Paint(cr, RECT{0, 0, client.cx, client.cy});
    cairo_destroy(cr);
    // Completes pending drawing so that the pixels can be read directly.
    cairo_surface_flush(s);
    return s;
}

bool CPaintManagerUI::RenderToPng(const std::string& utf8Path) {
    cairo_surface_t* s = RenderToSurface();
    bool ok = CRenderEngine::SaveSurfaceToPng(s, utf8Path);
    if (s) cairo_surface_destroy(s);
    return ok;
}

// ----- fonts and defaults -----

namespace {
void MakeDesc(TFontInfo* f) {
    // SetDefaultFont fills the same TFontInfo again, so the former description has to be freed
    // here.
    if (f->desc) pango_font_description_free(f->desc);
    std::string family = WideToUtf8(f->sFontName);
    // Pango takes a comma-separated list and turns to the later families for what the first cannot
    // supply.
    family += ",WenQuanYi Micro Hei,DejaVu Sans";
    f->desc = pango_font_description_new();
    pango_font_description_set_family(f->desc, family.c_str());
    // An absolute size is in device units, not points: size 12 becomes 12 * 1024 = 12288 Pango
    // units, or 12 pixels.
    pango_font_description_set_absolute_size(f->desc, f->iSize * PANGO_SCALE);
    pango_font_description_set_weight(f->desc, f->bBold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(f->desc, f->bItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    pango_cairo_context_set_resolution(ctx, 96.0);
    PangoFontMetrics* m = pango_context_get_metrics(ctx, f->desc, nullptr);
    // Metrics come in Pango units too: an ascent of 11264 and a descent of 3072 add up to 14336,
    // which is 14 pixels. Fractions are cut off.
    f->tmHeight = (pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m)) / PANGO_SCALE;
    pango_font_metrics_unref(m);
    g_object_unref(ctx);
}

// Fills in a font's description and its pango face (a size of 0 or less is 12).
void SetUpFont(TFontInfo& f, LPCTSTR name, int size, bool bold, bool underline, bool italic) {
    f.sFontName = name ? name : L"";
    f.iSize = size > 0 ? size : 12;
    f.bBold = bold;
    f.bUnderline = underline;
    f.bItalic = italic;
    MakeDesc(&f);
}
}  // namespace

int CPaintManagerUI::AddFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    auto f = std::make_unique<TFontInfo>();
    SetUpFont(*f, pStrFontName, nSize, bBold, bUnderline, bItalic);
    m_aCustomFonts.push_back(std::move(f));
    // The id is the position in the list, so RemoveAllFonts makes ids given out earlier void, and
    // fonts added later reuse them.
    return static_cast<int>(m_aCustomFonts.size()) - 1;
}

void CPaintManagerUI::SetDefaultFont(LPCTSTR pStrFontName, int nSize, bool bBold, bool bUnderline, bool bItalic) {
    SetUpFont(*m_DefaultFontInfo, pStrFontName, nSize, bBold, bUnderline, bItalic);
}

TFontInfo* CPaintManagerUI::GetFontInfo(int id) {
    // With two fonts of its own, a manager answers ids 0 and 1 itself; -1 or 2 goes to the parent,
    // or to the default font when there is none. The chain of parents must not form a ring.
    if (id >= 0 && id < static_cast<int>(m_aCustomFonts.size())) return m_aCustomFonts[id].get();
    if (m_pParentResourcePM) return m_pParentResourcePM->GetFontInfo(id);
    return GetDefaultFontInfo();
}

TFontInfo* CPaintManagerUI::GetDefaultFontInfo() {
    // A manager with custom fonts of its own uses its own default font even if it has a parent.
    if (m_pParentResourcePM && m_aCustomFonts.empty()) return m_pParentResourcePM->GetDefaultFontInfo();
    return m_DefaultFontInfo.get();
}

void CPaintManagerUI::SetDefaultColor(DWORD& field, DWORD color) {
    if (field == color) return;
    field = color;
    Invalidate();
}

int CPaintManagerUI::GetCustomFontCount() const { return static_cast<int>(m_aCustomFonts.size()); }
void CPaintManagerUI::RemoveAllFonts() { m_aCustomFonts.clear(); }

void CPaintManagerUI::AddDefaultAttributeList(LPCTSTR name, LPCTSTR list) {
    m_DefaultAttrHash[name ? name : L""] = list ? list : L"";
}

LPCTSTR CPaintManagerUI::GetDefaultAttributeList(LPCTSTR name) const {
    auto it = m_DefaultAttrHash.find(name ? name : L"");
    // The pointer refers to the stored string and lasts until that entry is replaced or removed.
    // Own lists hide those of the parent.
    if (it != m_DefaultAttrHash.end()) return it->second.c_str();
    if (m_pParentResourcePM) return m_pParentResourcePM->GetDefaultAttributeList(name);
    return nullptr;
}

void CPaintManagerUI::RemoveAllDefaultAttributeList() { m_DefaultAttrHash.clear(); }

std::shared_ptr<TImageInfo> CPaintManagerUI::GetImage(LPCTSTR bitmap) {
    CheckUIThread();
    std::shared_ptr<TImageInfo> image = CRenderEngine::LoadImage(ResolvePath(bitmap));
    HoldDrawnImage(image);
    return image;
}

// ----- notifications, filters, timers -----

bool CPaintManagerUI::AddNotifier(INotifyUI* p) { return AddOnce(m_aNotifiers, p); }

bool CPaintManagerUI::RemoveNotifier(INotifyUI* p) { return RemoveOnce(m_aNotifiers, p); }

// One delivery of a note or an input event; the last to end lets a waiting cleanup run.
class CPaintManagerUI::Delivery {
public:
    explicit Delivery(CPaintManagerUI& manager) : manager_(manager) { ++manager_.m_deliveries; }
    ~Delivery() {
        // Deliveries nest: a note sent from within an event takes the count to 2, and only the
        // step from 1 to 0 posts the waiting cleanup.
        if (--manager_.m_deliveries > 0 || !manager_.m_cleanupWaits) return;
        manager_.m_cleanupWaits = false;
        if (manager_.m_hWndPaint) DuiLib::PostMessage(manager_.m_hWndPaint, kMsgCleanup, 0, 0);
    }
    Delivery(const Delivery&) = delete;
    Delivery& operator=(const Delivery&) = delete;

private:
    CPaintManagerUI& manager_;
};

void CPaintManagerUI::SendNotify(TNotifyUI& Msg, bool bAsync) {
    CheckUIThread();
    // Queued notes pass here again when delivered, so listeners see the mouse position and time of
    // delivery, not of sending.
    Msg.ptMouse = m_ptLastMousePos;
    Msg.dwTimestamp = static_cast<DWORD>(VirtualClock::Now());
    if (Msg.sVirtualWnd.empty() && Msg.pSender) Msg.sVirtualWnd = Msg.pSender->GetVirtualWnd();
    if (!bAsync && IsDrawing()) {
        // A handler may open a modal dialog, which would never get input inside the draw: the
        // note waits in the queue until the draw has returned.
        bAsync = true;
        HeldNotes().insert(this);
    }
    if (bAsync) {
        m_aAsyncNotify.push_back(Msg);
        if (m_hWndPaint) DuiLib::PostMessage(m_hWndPaint, kMsgAsyncNotify, 0, 0);
        return;
    }
    // The mark is erased before the flush, so the SendNotify calls made by the flush do not start
    // another one.
    if (HeldNotes().erase(this) != 0) FlushAsyncNotify();  // what a draw held was sent before this note
    const Delivery delivery(*this);
    // Lives on the stack and is listed in m_noteRounds, where ReapObjects can mark the sender as
    // gone; nested sends each have their own.
    NoteRound round{Msg.pSender, false};
    m_noteRounds.push_back(&round);
    // Listeners may add or remove themselves while being called. The copy keeps the loop valid;
    // one added meanwhile first hears the next note.
    std::vector<INotifyUI*> snapshot = m_aNotifiers;
    for (INotifyUI* n : snapshot) {
        if (round.senderGone) break;
        // A listener removed during this round may no longer exist, so it is not called.
        if (!Contains(m_aNotifiers, n)) continue;
        n->Notify(Msg);
    }
    m_noteRounds.erase(std::find(m_noteRounds.begin(), m_noteRounds.end(), &round));
}

void CPaintManagerUI::SendNotify(CControlUI* pControl, LPCTSTR pstrMessage, WPARAM wParam, LPARAM lParam, bool bAsync) {
    TNotifyUI msg;
    msg.pSender = pControl;
    msg.sType = pstrMessage ? pstrMessage : L"";
    msg.wParam = wParam;
    msg.lParam = lParam;
    SendNotify(msg, bAsync);
}

void CPaintManagerUI::FlushAsyncNotify() {
    // Also delivers notes queued by the handlers it calls. It must not run during a draw, when
    // SendNotify puts each note back and the loop would not end.
    while (!m_aAsyncNotify.empty()) {
        // Copied and popped before delivery, so a flush started by a handler does not deliver the
        // same note twice.
        TNotifyUI msg = m_aAsyncNotify.front();
        m_aAsyncNotify.pop_front();
        SendNotify(msg, false);
    }
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* p) { return m_aPreMessageFilters.Add(p); }

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* p) { return m_aPreMessageFilters.Remove(p); }

bool CPaintManagerUI::AddMessageFilter(IMessageFilterUI* p) { return m_aMessageFilters.Add(p); }

bool CPaintManagerUI::RemoveMessageFilter(IMessageFilterUI* p) { return m_aMessageFilters.Remove(p); }

bool CPaintManagerUI::AddPostPaint(CControlUI* c) { return AddOnce(m_aPostPaintControls, c); }

bool CPaintManagerUI::RemovePostPaint(CControlUI* c) { return RemoveOnce(m_aPostPaintControls, c); }

bool CPaintManagerUI::SetTimer(CControlUI* pControl, UINT nTimerID, UINT uElapse) {
    CheckUIThread();
    if (!pControl || !m_hWndPaint) return false;
    for (TimerInfo& t : m_aTimers) {
        // Setting a timer again restarts the existing entry with the new interval, which keeps the
        // pair of control and local id unique.
        if (t.pSender == pControl && t.nLocalID == nTimerID) {
            DuiLib::KillTimer(m_hWndPaint, t.uWinTimer);
            t.bKilled = false;
            return DuiLib::SetTimer(m_hWndPaint, t.uWinTimer, uElapse) != 0;
        }
    }
    // Window timer ids come from one counter shared by all managers. Two controls that both use
    // local id 1 get, say, 0x1001 and 0x1002 and do not collide.
    UINT win = ++s_nextWinTimer;
    if (DuiLib::SetTimer(m_hWndPaint, win, uElapse) == 0) return false;
    m_aTimers.push_back(TimerInfo{pControl, nTimerID, win, false});
    return true;
}

bool CPaintManagerUI::KillTimer(CControlUI* pControl, UINT nTimerID) {
    for (auto it = m_aTimers.begin(); it != m_aTimers.end(); ++it) {
        if (it->pSender == pControl && it->nLocalID == nTimerID) {
            if (m_hWndPaint) DuiLib::KillTimer(m_hWndPaint, it->uWinTimer);
            m_aTimers.erase(it);
            return true;
        }
    }
    return false;
}

void CPaintManagerUI::KillTimer(CControlUI* pControl) {
    for (auto it = m_aTimers.begin(); it != m_aTimers.end();) {
        if (it->pSender == pControl) {
            if (m_hWndPaint) DuiLib::KillTimer(m_hWndPaint, it->uWinTimer);
            // erase returns the next entry, so the iterator moves on only in the other branch.
            it = m_aTimers.erase(it);
        } else {
            ++it;
        }
    }
}

void CPaintManagerUI::RemoveAllTimers() {
    for (TimerInfo& t : m_aTimers)
        if (m_hWndPaint) DuiLib::KillTimer(m_hWndPaint, t.uWinTimer);
    m_aTimers.clear();
}

// Takes over ownership of the control, which must not be queued twice, as each entry is deleted.
// The caller has to take it out of its parent's children itself.
void CPaintManagerUI::AddDelayedCleanup(CControlUI* pControl) {
    if (!pControl) return;
    // Detach the subtree from everything that could still reach it.
    struct Reap {
        static CControlUI* Proc(CControlUI* c, void* data) {
            static_cast<CPaintManagerUI*>(data)->ReapObjects(c);
            return nullptr;
        }
    };
    pControl->FindControl(&Reap::Proc, this, UIFIND_ALL);
    // Drops the link to the parent, so a control awaiting deletion no longer leads into the live
    // tree.
    pControl->SetManager(this, nullptr, false);
    m_aDelayedCleanup.push_back(pControl);
    // One message frees all that waits: a list emptied of thousands of rows posts it once.
    if (m_hWndPaint && m_aDelayedCleanup.size() == 1) DuiLib::PostMessage(m_hWndPaint, kMsgCleanup, 0, 0);
}

void CPaintManagerUI::DispatchEvent(CControlUI* pControl, TEventUI& ev) {
    if (!pControl) return;
    ev.dwTimestamp = static_cast<DWORD>(VirtualClock::Now());
    // Counts the event as a delivery in progress, which holds back a waiting cleanup until the
    // handler has returned.
    const Delivery delivery(*this);
    pControl->Event(ev);
}

}  // namespace DuiLib
