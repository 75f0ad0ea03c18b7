// GTK 3 backend: one undecorated GtkWindow per window, a drawing area inside a GtkOverlay,
// painted with cairo. GDK input becomes window messages; hit-test answers become move and resize
// drags; window regions become shapes.
#include "platform/ui/ui_draw_scope.h"
#include "platform/ui/ui_drop_target.h"
#include "platform/ui/ui_native.h"
#include "platform/ui/ui_pointer_grab.h"
#include "platform/ui/ui_render.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace DuiLib {

namespace {

WPARAM VirtualKey(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Delete: case GDK_KEY_KP_Delete: return VK_DELETE;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_F4: return VK_F4;
    default: break;
    }
    guint32 uc = gdk_keyval_to_unicode(gdk_keyval_to_upper(keyval));
    if ((uc >= 'A' && uc <= 'Z') || (uc >= '0' && uc <= '9')) return uc;
    return 0;
}

void SyncModifiers(guint state) {
    CPaintManagerUI::SetKeyState(VK_CONTROL, (state & GDK_CONTROL_MASK) != 0);
    CPaintManagerUI::SetKeyState(VK_SHIFT, (state & GDK_SHIFT_MASK) != 0);
}

WPARAM MouseKeys(guint state, WPARAM base) {
    SyncModifiers(state);
    WPARAM k = base;
    if (state & GDK_CONTROL_MASK) k |= MK_CONTROL;
    if (state & GDK_SHIFT_MASK) k |= MK_SHIFT;
    if (state & GDK_BUTTON1_MASK) k |= MK_LBUTTON;
    return k;
}

DWORD DropEffects(GdkDragAction actions) {
    DWORD effects = DROPEFFECT_NONE;
    if (actions & GDK_ACTION_COPY) effects |= DROPEFFECT_COPY;
    if (actions & GDK_ACTION_MOVE) effects |= DROPEFFECT_MOVE;
    if (actions & GDK_ACTION_LINK) effects |= DROPEFFECT_LINK;
    return effects;
}

const char* CursorName(LRESULT ht) {
    switch (ht) {
    case HTLEFT: return "w-resize";
    case HTRIGHT: return "e-resize";
    case HTTOP: return "n-resize";
    case HTBOTTOM: return "s-resize";
    case HTTOPLEFT: return "nw-resize";
    case HTTOPRIGHT: return "ne-resize";
    case HTBOTTOMLEFT: return "sw-resize";
    case HTBOTTOMRIGHT: return "se-resize";
    default: return nullptr;
    }
}

// The X11 window class (WM_CLASS) of a window is its kit class name, so that the desktop and
// tools tell the program's windows apart by class as the program itself does.
void SetWindowClassOf(GtkWidget* window, const WindowData& d) {
    LPCTSTR className = d.wnd ? d.wnd->GetWindowClassName() : nullptr;
    if (!className || !*className) return;
    const std::string name = WideToUtf8(className);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(GTK_WINDOW(window), name.c_str(), name.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
}

class GtkNative : public INativeWindow {
public:
    GtkNative(HWND h, WindowData& d) : hWnd_(h), exStyle_(d.exStyle) {
        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        g_object_ref_sink(window_);
        gtk_window_set_decorated(GTK_WINDOW(window_), FALSE);
        SetWindowClassOf(window_, d);
        gtk_widget_set_app_paintable(window_, TRUE);
        GdkScreen* screen = gtk_widget_get_screen(window_);
        composited_ = gdk_screen_is_composited(screen);
        if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && composited_) gtk_widget_set_visual(window_, rgba);
        if (d.exStyle & WS_EX_TOOLWINDOW) {
            gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), TRUE);
            gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_UTILITY);
        }
        if (d.exStyle & WS_EX_TOPMOST) gtk_window_set_keep_above(GTK_WINDOW(window_), TRUE);
        overlay_ = gtk_overlay_new();
        area_ = gtk_drawing_area_new();
        gtk_widget_set_can_focus(area_, TRUE);
        gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                         GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK |
                                         GDK_KEY_PRESS_MASK | GDK_KEY_RELEASE_MASK | GDK_FOCUS_CHANGE_MASK);
        gtk_container_add(GTK_CONTAINER(overlay_), area_);
        gtk_container_add(GTK_CONTAINER(window_), overlay_);
        im_ = gtk_im_multicontext_new();
        g_signal_connect(im_, "commit", G_CALLBACK(OnCommit), this);
        g_signal_connect(im_, "preedit-changed", G_CALLBACK(OnPreeditChanged), this);
        g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
        g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
        g_signal_connect(area_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
        g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
        g_signal_connect(area_, "leave-notify-event", G_CALLBACK(OnLeave), this);
        g_signal_connect(area_, "scroll-event", G_CALLBACK(OnScroll), this);
        g_signal_connect(area_, "key-press-event", G_CALLBACK(OnKeyPress), this);
        g_signal_connect(area_, "key-release-event", G_CALLBACK(OnKeyRelease), this);
        g_signal_connect(area_, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
        // The toplevel is mapped before its drawing area is given its place (that waits for the
        // server's answer to the first configure and the next frame); a click in between lands on
        // the toplevel itself. The area fills the window from its corner, so the point is the same.
        gtk_widget_add_events(window_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
        g_signal_connect(window_, "button-press-event", G_CALLBACK(OnButtonPress), this);
        g_signal_connect(window_, "button-release-event", G_CALLBACK(OnButtonRelease), this);
        g_signal_connect(window_, "focus-in-event", G_CALLBACK(OnFocusIn), this);
        g_signal_connect(window_, "focus-out-event", G_CALLBACK(OnFocusOut), this);
        g_signal_connect(window_, "configure-event", G_CALLBACK(OnConfigure), this);
        g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
        g_signal_connect(window_, "window-state-event", G_CALLBACK(OnWindowState), this);
        gtk_drag_dest_set(area_, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);  // targets: AddDropTargets
        g_signal_connect(area_, "drag-data-received", G_CALLBACK(OnDragData), this);
        g_signal_connect(area_, "drag-motion", G_CALLBACK(OnDragMotion), this);
        g_signal_connect(area_, "drag-leave", G_CALLBACK(OnDragLeave), this);
        gtk_widget_show(area_);
        gtk_widget_show(overlay_);
        gtk_widget_realize(window_);
        gtk_im_context_set_client_window(im_, gtk_widget_get_window(window_));
    }

    ~GtkNative() override {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(area_, this);
        g_signal_handlers_disconnect_by_data(im_, this);
        if (focusIdle_) g_source_remove(focusIdle_);
        if (dropIdle_) g_source_remove(dropIdle_);
        gtk_im_context_set_client_window(im_, nullptr);
        g_object_unref(im_);
        if (tooltip_) gtk_widget_destroy(tooltip_);
        gtk_widget_destroy(window_);
        g_object_unref(window_);
    }

    void SetGeometry(const RECT& rc) override {
        rect_ = rc;
        gtk_window_move(GTK_WINDOW(window_), rc.left, rc.top);
        if (RectWidth(rc) > 0 && RectHeight(rc) > 0) {
            if (limits_ && !limits_->resizable) ApplySizeHints(RectWidth(rc), RectHeight(rc));  // the new fixed size first
            gtk_window_resize(GTK_WINDOW(window_), RectWidth(rc), RectHeight(rc));
        }
    }
    void SetSizeLimits(bool resizable, SIZE min, SIZE max) override {
        limits_ = Limits{resizable, min, max};
        ApplySizeHints(RectWidth(rect_), RectHeight(rect_));
    }
    void Show(int cmd) override {
        if ((exStyle_ & WS_EX_LAYERED) && !composited_) return;  // no compositor: layered windows stay away
        gtk_window_set_focus_on_map(GTK_WINDOW(window_), cmd != SW_SHOWNOACTIVATE);
        gtk_widget_show(window_);
        if (cmd != SW_SHOWNOACTIVATE) gtk_window_present(GTK_WINDOW(window_));
    }
    void Hide() override { gtk_widget_hide(window_); }
    void Invalidate(const RECT* rc) override {
        if (rc) gtk_widget_queue_draw_area(area_, rc->left, rc->top, RectWidth(*rc), RectHeight(*rc));
        else gtk_widget_queue_draw(area_);
    }
    void SetTitle(const std::wstring& title) override { gtk_window_set_title(GTK_WINDOW(window_), WideToUtf8(title).c_str()); }
    void SetShape(const RegionData* rgn) override {
        if (!rgn) {
            gtk_widget_shape_combine_region(window_, nullptr);
            return;
        }
        RECT box = rgn->Box();
        int w = std::max(1, std::max(box.right, RectWidth(rect_))), h = std::max(1, std::max(box.bottom, RectHeight(rect_)));
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_surface_flush(mask);
        unsigned char* data = cairo_image_surface_get_data(mask);
        if (!CRenderEngine::SurfaceUsable(mask)) {
            cairo_surface_destroy(mask);
            return;
        }
        int stride = cairo_image_surface_get_stride(mask);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) data[y * stride + x] = rgn->Contains(x, y) ? 255 : 0;
        cairo_surface_mark_dirty(mask);
        cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
        gtk_widget_shape_combine_region(window_, region);
        cairo_region_destroy(region);
        cairo_surface_destroy(mask);
    }
    // A modal window is marked so for the window manager (kept above its owner), without GTK's
    // modal grab: the kit's modal loop disables the owner itself, and the grab would send every
    // click on the windows the dialog opens (menus, drop-down lists) to the dialog instead.
    void SetModal(HWND parent, bool modal) override {
        if (void* p = GetNativeWindow(parent)) gtk_window_set_transient_for(GTK_WINDOW(window_), GTK_WINDOW(p));
        gdk_window_set_modal_hint(gtk_widget_get_window(window_), modal);
    }
    // A caption press hands the window to the window manager's move once the pointer moves with
    // the button held (as GTK's own title bars do), not at the press: the window manager then holds
    // the pointer only for a real drag, and the second press of a double-click reaches the window.
    void BeginMoveDrag(POINT screen) override {
        if (buttonDown_) pendingMove_ = screen;
    }
    void BeginResizeDrag(LRESULT edge, POINT screen) override {
        GdkWindowEdge e;
        switch (edge) {
        case HTLEFT: e = GDK_WINDOW_EDGE_WEST; break;
        case HTRIGHT: e = GDK_WINDOW_EDGE_EAST; break;
        case HTTOP: e = GDK_WINDOW_EDGE_NORTH; break;
        case HTTOPLEFT: e = GDK_WINDOW_EDGE_NORTH_WEST; break;
        case HTTOPRIGHT: e = GDK_WINDOW_EDGE_NORTH_EAST; break;
        case HTBOTTOM: e = GDK_WINDOW_EDGE_SOUTH; break;
        case HTBOTTOMLEFT: e = GDK_WINDOW_EDGE_SOUTH_WEST; break;
        default: e = GDK_WINDOW_EDGE_SOUTH_EAST; break;
        }
        gtk_window_begin_resize_drag(GTK_WINDOW(window_), e, lastButton_ ? lastButton_ : 1, screen.x, screen.y, lastTime_);
    }
    void SetCursor(int cursor) override {
        SetCursorName(CursorCssName(cursor));
    }
    bool GrabPointer() override {
        GdkWindow* w = gtk_widget_get_window(area_);
        if (!w) return false;
        GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(w));
        const GdkGrabStatus status =
            gdk_seat_grab(seat, w, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr, nullptr);
        return status == GDK_GRAB_SUCCESS;
    }
    void UngrabPointer() override {
        if (GdkWindow* w = gtk_widget_get_window(area_)) gdk_seat_ungrab(gdk_display_get_default_seat(gdk_window_get_display(w)));
    }
    void GrabFocus() override {
        gtk_widget_grab_focus(area_);
        if (followingX_) return;  // the X focus is here already
        if (gtk_widget_get_visible(window_) && !gtk_window_is_active(GTK_WINDOW(window_)))
            gtk_window_present(GTK_WINDOW(window_));
    }
    void Minimize(bool on) override {
        if (on) gtk_window_iconify(GTK_WINDOW(window_));
        else gtk_window_deiconify(GTK_WINDOW(window_));
    }
    void Maximize(bool on) override {
        if (WindowManagerMaximizes()) {
            if (on) gtk_window_maximize(GTK_WINDOW(window_));
            else gtk_window_unmaximize(GTK_WINDOW(window_));
            return;
        }
        // No window manager that maximises: the window takes the work area itself, and back.
        if (on) {
            restore_ = rect_;
            const RECT work = GtkWorkArea();
            gtk_window_move(GTK_WINDOW(window_), work.left, work.top);
            gtk_window_resize(GTK_WINDOW(window_), RectWidth(work), RectHeight(work));
        } else if (restore_) {
            gtk_window_move(GTK_WINDOW(window_), restore_->left, restore_->top);
            gtk_window_resize(GTK_WINDOW(window_), RectWidth(*restore_), RectHeight(*restore_));
            restore_.reset();
        }
    }
    void SetTextInput(const TextInputState& state) override {
        if (state.active != textInput_) {
            textInput_ = state.active;
            gtk_im_context_reset(im_);
            if (textInput_) gtk_im_context_focus_in(im_);
            else gtk_im_context_focus_out(im_);
        }
        if (!textInput_) return;
        GtkInputPurpose purpose = state.purpose == TextInputPurpose::Password ? GTK_INPUT_PURPOSE_PASSWORD
                                  : state.purpose == TextInputPurpose::Digits ? GTK_INPUT_PURPOSE_DIGITS
                                                                              : GTK_INPUT_PURPOSE_FREE_FORM;
        g_object_set(im_, "input-purpose", purpose, nullptr);
        GdkRectangle r{state.caret.left, state.caret.top, RectWidth(state.caret), RectHeight(state.caret)};
        gtk_im_context_set_cursor_location(im_, &r);
    }
    void ResetTextInput() override { gtk_im_context_reset(im_); }
    void ShowTooltip(const std::wstring& text, POINT screen) override {
        if (!tooltip_) {
            tooltip_ = gtk_window_new(GTK_WINDOW_POPUP);
            gtk_window_set_type_hint(GTK_WINDOW(tooltip_), GDK_WINDOW_TYPE_HINT_TOOLTIP);
            gtk_window_set_transient_for(GTK_WINDOW(tooltip_), GTK_WINDOW(window_));
            gtk_style_context_add_class(gtk_widget_get_style_context(tooltip_), GTK_STYLE_CLASS_TOOLTIP);
            GtkWidget* label = gtk_label_new(nullptr);
            g_object_set(label, "margin", 6, nullptr);
            gtk_container_add(GTK_CONTAINER(tooltip_), label);
            gtk_widget_show(label);
        }
        gtk_label_set_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(tooltip_))), WideToUtf8(text).c_str());
        gtk_window_resize(GTK_WINDOW(tooltip_), 1, 1);  // shrink to the new text
        gtk_window_move(GTK_WINDOW(tooltip_), screen.x, screen.y);
        gtk_widget_show(tooltip_);
    }
    void HideTooltip() override {
        if (tooltip_) gtk_widget_hide(tooltip_);
    }
    bool SetIconFile(const std::string& utf8Path) override {
        return gtk_window_set_icon_from_file(GTK_WINDOW(window_), utf8Path.c_str(), nullptr) != FALSE;
    }
    void* GtkWindowHandle() override { return window_; }
    void* GtkOverlayHandle() override { return overlay_; }

private:
    struct Limits {
        bool resizable = false;
        SIZE min{0, 0};
        SIZE max{0, 0};
    };
    // The window manager's size hints: a fixed window's size as both its least and its most, a
    // resizable one's limits from its skin.
    void ApplySizeHints(int width, int height) {
        if (!limits_) return;
        GdkGeometry geometry{};
        int hints = 0;
        if (!limits_->resizable) {
            if (width <= 0 || height <= 0) return;
            geometry.min_width = geometry.max_width = width;
            geometry.min_height = geometry.max_height = height;
            hints = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
        } else {
            if (limits_->min.cx > 0 || limits_->min.cy > 0) {
                geometry.min_width = std::max(1, limits_->min.cx);
                geometry.min_height = std::max(1, limits_->min.cy);
                hints |= GDK_HINT_MIN_SIZE;
            }
            if (limits_->max.cx > 0 || limits_->max.cy > 0) {
                geometry.max_width = limits_->max.cx > 0 ? limits_->max.cx : G_MAXSHORT;
                geometry.max_height = limits_->max.cy > 0 ? limits_->max.cy : G_MAXSHORT;
                hints |= GDK_HINT_MAX_SIZE;
            }
        }
        gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    }
    bool WindowManagerMaximizes() const {
        GdkScreen* screen = gtk_widget_get_screen(window_);
        if (!GDK_IS_X11_SCREEN(screen)) return true;
        return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_MAXIMIZED_VERT"));
    }
    void SetCursorName(const char* name) {
        if (cursorName_ == name) return;
        cursorName_ = name;
        GdkWindow* w = gtk_widget_get_window(area_);
        if (!w) return;
        GdkCursor* c = gdk_cursor_new_from_name(gdk_window_get_display(w), name);
        gdk_window_set_cursor(w, c);
        if (c) g_object_unref(c);
    }

    static void OnDragData(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint, guint,
                           GtkNative* self) {
        gchar** uris = gtk_selection_data_get_uris(data);
        if (!uris) {  // nothing the window takes was dropped: the drag just ends
            DeliverDragLeave(self->hWnd_);
            return;
        }
        DragData dragged;
        std::vector<std::wstring> paths;
        for (gchar** u = uris; *u; ++u) {
            dragged.uris.push_back(Utf8ToWide(*u));
            if (gchar* file = g_filename_from_uri(*u, nullptr, nullptr)) {  // local files only
                paths.push_back(Utf8ToWide(file));
                g_free(file);
            }
        }
        g_strfreev(uris);
        HWND h = self->hWnd_;
        DeliverDrop(h, dragged, DropEffects(gdk_drag_context_get_suggested_action(context)),
                    DropEffects(gdk_drag_context_get_actions(context)), POINT{x, y});
        DeliverFileDrop(h, std::move(paths), POINT{x, y});
    }
    // GTK answers the source itself (copy); the window's drop target only hears of the drag.
    static gboolean OnDragMotion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint, GtkNative* self) {
        GdkModifierType mask = GdkModifierType(0);
        gdk_window_get_device_position(gtk_widget_get_window(widget), gdk_drag_context_get_device(context), nullptr,
                                       nullptr, &mask);
        DeliverDragMotion(self->hWnd_, static_cast<DWORD>(MouseKeys(mask, 0)), POINT{x, y});
        return FALSE;
    }
    // GTK reports a leave right before every drop; only a real leave (or a cancel) is one.
    static void OnDragLeave(GtkWidget*, GdkDragContext*, guint, GtkNative* self) {
        GdkEvent* current = gtk_get_current_event();
        const bool dropping = current && current->type == GDK_DROP_START;
        if (current) gdk_event_free(current);
        if (!dropping) DeliverDragLeave(self->hWnd_);
    }
    static gboolean OnDraw(GtkWidget*, cairo_t* cr, GtkNative* self) {
        if (!self->dropTargetsAsked_) {
            self->dropTargetsAsked_ = true;
            self->dropIdle_ = g_idle_add(&AddDropTargets, self);
        }
        DrawScope drawing;
        if (IsWindow(self->hWnd_)) SendMessage(self->hWnd_, WM_PAINT, 0, reinterpret_cast<LPARAM>(cr));
        return TRUE;
    }
    // Files may be dropped on the window from its first frame on: GTK's list of file targets asks
    // the desktop portal over D-Bus, synchronously (once a process), which costs more than a
    // window's first frame, so it is made on the loop after the first paint.
    static gboolean AddDropTargets(gpointer data) {
        auto* self = static_cast<GtkNative*>(data);
        self->dropIdle_ = 0;
        gtk_drag_dest_add_uri_targets(self->area_);
        return G_SOURCE_REMOVE;
    }
    static gboolean OnButtonPress(GtkWidget*, GdkEventButton* ev, GtkNative* self) {
        HWND h = self->hWnd_;
        self->lastButton_ = static_cast<int>(ev->button);
        self->lastTime_ = ev->time;
        self->buttonDown_ = ev->button == 1;
        self->pendingMove_.reset();
        gtk_widget_grab_focus(self->area_);
        POINT pt{static_cast<int>(ev->x), static_cast<int>(ev->y)};
        LPARAM lp = MAKELPARAM(pt.x, pt.y);
        if (ev->type == GDK_3BUTTON_PRESS) return TRUE;
        bool dbl = ev->type == GDK_2BUTTON_PRESS;
        if (ev->button == 1) {
            InjectButtonPress(h, pt, dbl, MouseKeys(ev->state, MK_LBUTTON));
        } else if (ev->button == 3) {
            InjectInput(h, dbl ? WM_RBUTTONDBLCLK : WM_RBUTTONDOWN, MouseKeys(ev->state, MK_RBUTTON), lp);
        }
        return TRUE;
    }
    static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* ev, GtkNative* self) {
        HWND h = self->hWnd_;
        if (ev->button == 1) {
            self->buttonDown_ = false;
            self->pendingMove_.reset();  // a click on the caption: no move
        }
        POINT pt{static_cast<int>(ev->x), static_cast<int>(ev->y)};
        if (ev->button == 1) {
            InjectInput(h, WM_LBUTTONUP, MouseKeys(ev->state, 0), MAKELPARAM(pt.x, pt.y));
        } else if (ev->button == 3) {
            InjectInput(h, WM_RBUTTONUP, MouseKeys(ev->state, 0), MAKELPARAM(pt.x, pt.y));
            if (IsWindow(h))
                InjectInput(h, WM_CONTEXTMENU, h, MAKELPARAM(static_cast<int>(ev->x_root), static_cast<int>(ev->y_root)));
        }
        return TRUE;
    }
    static gboolean OnMotion(GtkWidget*, GdkEventMotion* ev, GtkNative* self) {
        HWND h = self->hWnd_;
        POINT pt{static_cast<int>(ev->x), static_cast<int>(ev->y)};
        if (self->pendingMove_ && (ev->state & GDK_BUTTON1_MASK)) {
            const POINT from = *self->pendingMove_;
            const int dx = static_cast<int>(ev->x_root) - from.x, dy = static_cast<int>(ev->y_root) - from.y;
            if (dx * dx + dy * dy >= kMoveThreshold * kMoveThreshold) {
                self->pendingMove_.reset();
                gtk_window_begin_move_drag(GTK_WINDOW(self->window_), 1, from.x, from.y, ev->time);
                return TRUE;
            }
        }
        if (!(ev->state & GDK_BUTTON1_MASK)) {
            LRESULT ht = SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(static_cast<int>(ev->x_root), static_cast<int>(ev->y_root)));
            if (const char* name = CursorName(ht)) self->SetCursorName(name);
            else self->SetCursorName("default");
        }
        if (IsWindow(h)) InjectInput(h, WM_MOUSEMOVE, MouseKeys(ev->state, 0), MAKELPARAM(pt.x, pt.y));
        return TRUE;
    }
    static gboolean OnLeave(GtkWidget*, GdkEventCrossing*, GtkNative* self) {
        InjectInput(self->hWnd_, WM_MOUSELEAVE, 0, 0);
        return FALSE;
    }
    static gboolean OnScroll(GtkWidget*, GdkEventScroll* ev, GtkNative* self) {
        int notches = 0;
        if (ev->direction == GDK_SCROLL_UP) notches = 1;
        else if (ev->direction == GDK_SCROLL_DOWN) notches = -1;
        else if (ev->direction == GDK_SCROLL_SMOOTH) {
            self->smooth_ -= ev->delta_y;  // wheel notches: whole steps only
            notches = static_cast<int>(std::trunc(self->smooth_));
            self->smooth_ -= notches;
        }
        LPARAM lp = MAKELPARAM(static_cast<int>(ev->x), static_cast<int>(ev->y));
        for (int i = 0; i < std::abs(notches) && IsWindow(self->hWnd_); ++i) {
            short delta = notches > 0 ? 120 : -120;
            InjectInput(self->hWnd_, WM_MOUSEWHEEL,
                        (static_cast<WPARAM>(static_cast<unsigned short>(delta)) << 16) | MouseKeys(ev->state, 0), lp);
        }
        return TRUE;
    }
    static gboolean OnKeyPress(GtkWidget*, GdkEventKey* ev, GtkNative* self) {
        HWND h = self->hWnd_;
        // While an edit has the focus the input method sees the key first; what it takes (a
        // composition key, or a character it commits itself) is not a key for the window.
        if (self->textInput_ && gtk_im_context_filter_keypress(self->im_, ev)) return TRUE;
        SyncModifiers(ev->state);
        if (WPARAM vk = VirtualKey(ev->keyval)) InjectInput(h, WM_KEYDOWN, vk, 0);
        if (!IsWindow(h)) return TRUE;
        guint32 uc = gdk_keyval_to_unicode(ev->keyval);
        if (uc >= 0x20 && uc != 0x7F && !(ev->state & GDK_CONTROL_MASK)) InjectInput(h, WM_CHAR, uc, 0);
        return TRUE;
    }
    static gboolean OnGrabBroken(GtkWidget*, GdkEventGrabBroken* ev, GtkNative* self) {
        if (!ev->implicit) EndPointerGrab(self->hWnd_);
        return FALSE;
    }
    static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* ev, GtkNative* self) {
        bool taken = self->textInput_ && gtk_im_context_filter_keypress(self->im_, ev);
        WPARAM vk = VirtualKey(ev->keyval);
        bool modifier = vk == VK_CONTROL || vk == VK_SHIFT;  // released for the window even when taken
        if (modifier || (vk && !taken)) InjectInput(self->hWnd_, WM_KEYUP, vk, 0);
        return TRUE;
    }
    static void OnCommit(GtkIMContext*, const gchar* str, GtkNative* self) {
        InjectImeCommit(self->hWnd_, Utf8ToWide(str));
    }
    static void OnPreeditChanged(GtkIMContext* im, GtkNative* self) {
        gchar* text = nullptr;
        gint cursor = 0;
        gtk_im_context_get_preedit_string(im, &text, nullptr, &cursor);
        InjectImePreedit(self->hWnd_, Utf8ToWide(text ? text : ""), cursor);
        g_free(text);
    }
    static gboolean OnFocusIn(GtkWidget*, GdkEventFocus*, GtkNative* self) {
        if (self->textInput_) gtk_im_context_focus_in(self->im_);
        // The kit's focus follows the X focus, but must not present the window again: a focus-in
        // still queued from an earlier present would then raise and focus its window over the one
        // presented since, whose own focus-in does the same back, and neither window ever draws.
        self->followingX_ = true;
        if (GetFocus() != self->hWnd_) SetFocus(self->hWnd_);
        if (FindWindowData(self->hWnd_)) self->followingX_ = false;
        return FALSE;
    }
    static gboolean OnFocusOut(GtkWidget*, GdkEventFocus*, GtkNative* self) {
        gtk_im_context_focus_out(self->im_);
        // When no other window of ours takes the focus, the focus left the program.
        if (!self->focusIdle_)
            self->focusIdle_ = g_idle_add(
                [](gpointer p) -> gboolean {
                    auto* s = static_cast<GtkNative*>(p);
                    s->focusIdle_ = 0;
                    if (GetFocus() == s->hWnd_ && !gtk_window_is_active(GTK_WINDOW(s->window_))) SetFocus(0);
                    return G_SOURCE_REMOVE;
                },
                self);
        return FALSE;
    }
    static gboolean OnConfigure(GtkWidget*, GdkEventConfigure* ev, GtkNative* self) {
        WindowData* d = FindWindowData(self->hWnd_);
        if (!d) return FALSE;
        RECT rc{ev->x, ev->y, ev->x + ev->width, ev->y + ev->height};
        RECT old = d->rect;
        d->rect = rc;
        self->rect_ = rc;
        if (RectWidth(rc) != RectWidth(old) || RectHeight(rc) != RectHeight(old))
            SendMessage(self->hWnd_, WM_SIZE, d->maximized ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(RectWidth(rc), RectHeight(rc)));
        if (IsWindow(self->hWnd_) && (rc.left != old.left || rc.top != old.top || RectWidth(rc) != RectWidth(old) ||
                                      RectHeight(rc) != RectHeight(old)))
            WindowPlaced(self->hWnd_, old);
        return FALSE;
    }
    static gboolean OnDelete(GtkWidget*, GdkEvent*, GtkNative* self) {
        SendMessage(self->hWnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
        return TRUE;
    }
    static gboolean OnWindowState(GtkWidget*, GdkEventWindowState* ev, GtkNative* self) {
        const HWND h = self->hWnd_;
        WindowData* d = FindWindowData(h);
        if (!d) return FALSE;
        d->minimized = (ev->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        const bool maximized = (ev->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
        // A maximise or restore the window manager made by itself reaches the window as the
        // system command the window would have been given, so that it follows as it does then.
        if (maximized != d->maximized)
            SendMessage(h, WM_SYSCOMMAND, maximized ? SC_MAXIMIZE : SC_RESTORE, 0);
        if (WindowData* now = FindWindowData(h)) now->maximized = maximized;
        return FALSE;
    }

    HWND hWnd_;
    DWORD exStyle_;
    GtkWidget* window_ = nullptr;
    GtkWidget* overlay_ = nullptr;
    GtkWidget* area_ = nullptr;
    GtkIMContext* im_ = nullptr;
    bool textInput_ = false;  // an edit of this window has the focus
    GtkWidget* tooltip_ = nullptr;
    bool composited_ = false;
    RECT rect_;
    int lastButton_ = 0;
    guint32 lastTime_ = GDK_CURRENT_TIME;
    double smooth_ = 0;
    guint focusIdle_ = 0;
    guint dropIdle_ = 0;
    bool dropTargetsAsked_ = false;
    bool followingX_ = false;  // the kit's focus is being moved here by an X focus-in
    std::string cursorName_;
    static constexpr int kMoveThreshold = 3;  // pixels the pointer moves before a caption press drags
    bool buttonDown_ = false;           // the primary button went down on this window and is held
    std::optional<POINT> pendingMove_;  // a caption press waiting for the pointer to move (screen point)
    std::optional<Limits> limits_;   // unset: the window manager decides
    std::optional<RECT> restore_;    // where a window maximised without a window manager goes back to
};

}  // namespace

bool InitGtk() {
    static bool ok = gtk_init_check(nullptr, nullptr);
    return ok;
}

RECT GtkWorkArea() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return RECT{0, 0, 1920, 1080};
    GdkRectangle r;
    gdk_monitor_get_workarea(monitor, &r);
    return RECT{r.x, r.y, r.x + r.width, r.y + r.height};
}

std::unique_ptr<INativeWindow> CreateGtkNativeWindow(HWND hWnd, WindowData& data) {
    return std::make_unique<GtkNative>(hWnd, data);
}

}  // namespace DuiLib
