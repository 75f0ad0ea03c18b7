/*
 * Defines the Win32-style names the kit is written in, on top of standard integers, std::wstring
 * and a cairo context. Messages carry two integer parameters; mouse positions are packed into one
 * of them by MAKELPARAM and unpacked by GET_X_LPARAM and GET_Y_LPARAM. Rectangles exclude their
 * right and bottom edges, and the helpers here rely on that. The constants are grouped by the
 * parameter or result they belong to, and the same number can mean different things in different
 * groups.
 */
#pragma once
// Basic types of the UI kit: window handles, message parameters, rectangles, the kit's string,
// and the numeric window-message, hit-test and style values the program uses.

#include <cairo.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

namespace DuiLib {

using HWND = std::uintptr_t;  // integer handle from the window registry; 0 = none
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using BOOL = int;
using BYTE = std::uint8_t;
using LONG = int;
using TCHAR = wchar_t;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using HDC = cairo_t*;  // drawing context handed to the paint operations
using HMENU = std::uintptr_t;
using HINSTANCE = std::uintptr_t;

#ifndef TRUE
// Guarded because other headers, GLib's among them, define these names too.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef _T
// The L is pasted onto the argument as written, so it must be a literal, not a macro that stands
// for one.
#define _T(x) L##x
#endif

struct POINT {
    int x = 0;
    int y = 0;
};
struct SIZE {
    int cx = 0;
    int cy = 0;
};
// Covers left up to but not including right, and top up to but not including bottom: {0, 0, 10,
// 10} holds the pixels 0 to 9 both ways.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Compares the edges, so two empty rectangles at different places are not equal.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
inline bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }

inline RECT MakeRect(int l, int t, int r, int b) { return RECT{l, t, r, b}; }
// Negative when the edges are reversed; code that needs a real area tests for <= 0.
inline int RectWidth(const RECT& rc) { return rc.right - rc.left; }
inline int RectHeight(const RECT& rc) { return rc.bottom - rc.top; }
inline bool IsRectEmpty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }
// Neighbouring rectangles share no point: x = 10 belongs to the one that starts at 10, not to the
// one that ends there.
inline bool PtInRect(const RECT& rc, POINT pt) {
    return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}
// Intersection of a and b into dst; false (and an empty dst) when they do not meet.
bool IntersectRect(RECT* dst, const RECT* a, const RECT* b);
// The smallest rectangle around a and b, where an empty one does not count. False when both are
// empty; dst is then a copy of b, not necessarily zeros.
bool UnionRect(RECT* dst, const RECT* a, const RECT* b);
// Moves the rectangle in place and keeps its size.
inline void OffsetRect(RECT* rc, int dx, int dy) {
    rc->left += dx;
    rc->right += dx;
    rc->top += dy;
    rc->bottom += dy;
}

// Packs two 16-bit values, lo in the lower half. Negative values survive the trip: (-5, 10)
// becomes 0x000AFFFB, and GET_X_LPARAM gives -5 back. Values outside -32768 to 32767 lose their
// upper bits.
inline LPARAM MAKELPARAM(int lo, int hi) {
    return static_cast<LPARAM>(static_cast<std::uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
// The cast to short restores the sign, needed for positions left of or above the window's origin.
inline int GET_X_LPARAM(LPARAM lp) { return static_cast<short>(lp & 0xFFFF); }
inline int GET_Y_LPARAM(LPARAM lp) { return static_cast<short>((lp >> 16) & 0xFFFF); }
// Unsigned halves: a packed -5 reads as 65531 here, so these do not suit coordinates.
inline unsigned LOWORD(std::uintptr_t v) { return static_cast<unsigned>(v & 0xFFFF); }
inline unsigned HIWORD(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xFFFF); }

// The kit's string: a wide string with the few helpers the pages call.
class CDuiString : public std::wstring {
public:
    using std::wstring::wstring;
    // Has to be declared: the using line does not inherit the default constructor, and the
    // constructors below suppress the implicit one.
    CDuiString() = default;
    // Not explicit, so results of std::wstring operations can be passed where the kit's string is
    // expected.
    CDuiString(const std::wstring& s) : std::wstring(s) {}
    CDuiString(std::wstring&& s) : std::wstring(std::move(s)) {}
    // Null counts as empty text; std::wstring itself must not be built from a null pointer.
    CDuiString(LPCTSTR s) : std::wstring(s ? s : L"") {}
    CDuiString& operator=(LPCTSTR s) {
        assign(s ? s : L"");
        return *this;
    }
    // The pointer stays valid only until the string is changed or destroyed.
    LPCTSTR GetData() const { return c_str(); }
    int GetLength() const { return static_cast<int>(size()); }
    bool IsEmpty() const { return empty(); }
    // Clears the text, unlike the inherited empty(), which asks whether there is any.
    void Empty() { clear(); }
    // Lets the string be passed as a plain pointer. Variable arguments such as Format's get no
    // such conversion; pass GetData() there.
    operator LPCTSTR() const { return c_str(); }
    int CompareNoCase(LPCTSTR other) const;
    // printf-style formatting of wide text (%s takes a wide string).
    static CDuiString Format(LPCTSTR fmt, ...);
};

// Case-insensitive comparison of wide texts (ASCII letters fold; other characters compare as is).
int CompareNoCase(std::wstring_view a, std::wstring_view b);
inline bool EqualsNoCase(std::wstring_view a, std::wstring_view b) { return CompareNoCase(a, b) == 0; }

// UTF-8 <-> wide text (UTF-32): the program's conversions of platform/os/encoding.h under the
// kit's names.
std::string WideToUtf8(std::wstring_view text);
std::wstring Utf8ToWide(std::string_view text);

// ----- window messages (numeric values as the program uses them) -----
constexpr UINT WM_NULL = 0x0000;
// The values are those of Win32, so numbers written out in older code still match.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_DEVICECHANGE = 0x0219;
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
// By Win32 convention, programs number their own messages from here up.
constexpr UINT WM_USER = 0x0400;

// Hit-test codes (WM_NCHITTEST answers).
constexpr LRESULT HTERROR = -2;
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
// The sizing edges and corners run from 10 to 17 without a gap, so a range test covers them.
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;

// System commands (WM_SYSCOMMAND wParam; the low four bits are ignored).
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_RESTORE = 0xF120;
// SC_MOVE with HTCAPTION (2) in the low four bits. Masking with 0xFFF0 turns it into SC_MOVE, so
// code that treats the two differently must test for it first.
constexpr WPARAM SC_DRAGMOVE = 0xF012;

// Virtual keys.
constexpr WPARAM VK_BACK = 0x08;
// Letter and digit keys have no names here; their codes are the characters themselves, letters in
// upper case.
constexpr WPARAM VK_TAB = 0x09;
constexpr WPARAM VK_RETURN = 0x0D;
constexpr WPARAM VK_SHIFT = 0x10;
constexpr WPARAM VK_CONTROL = 0x11;
constexpr WPARAM VK_ESCAPE = 0x1B;
constexpr WPARAM VK_SPACE = 0x20;
constexpr WPARAM VK_PRIOR = 0x21;
constexpr WPARAM VK_NEXT = 0x22;
constexpr WPARAM VK_END = 0x23;
constexpr WPARAM VK_HOME = 0x24;
constexpr WPARAM VK_LEFT = 0x25;
constexpr WPARAM VK_UP = 0x26;
constexpr WPARAM VK_RIGHT = 0x27;
constexpr WPARAM VK_DOWN = 0x28;
constexpr WPARAM VK_DELETE = 0x2E;
constexpr WPARAM VK_F4 = 0x73;

// Mouse-key state bits of mouse messages and events.
constexpr WPARAM MK_LBUTTON = 0x0001;
// Single bits that combine, such as 0x0005 for the left button with Shift; test them with &.
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Window styles (the callers pass them as they are; the backends read only what they can map).
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// Two bits, one of them WS_BORDER, so a plain & also answers for a window with just a border;
// compare with the whole value.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// The sum of WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX and WS_MAXIMIZEBOX.
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
// Extended styles reuse bits of the ordinary ones, WS_EX_LAYERED equalling WS_SYSMENU for one, so
// the two sets must stay in separate values.
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD CS_VREDRAW = 0x0001;
constexpr DWORD CS_HREDRAW = 0x0002;
constexpr DWORD CS_DBLCLKS = 0x0008;
constexpr DWORD CS_SAVEBITS = 0x0800;

// The lowest int, a marker and not a position; test for it before calculating with it.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000);

// The SWP_NO bits switch a step off, so leaving them out means moving, sizing and reordering.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// WM_SIZE wParam values.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

}  // namespace DuiLib
