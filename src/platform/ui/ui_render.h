#pragma once
// Drawing: colours, images (gdk-pixbuf, cached by path, nine-slice), text (pango) and the markup
// text of the skins.

#include "platform/ui/ui_control.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;
typedef struct _PangoLayout PangoLayout;
typedef struct _GdkPixbuf GdkPixbuf;

namespace DuiLib {

class CPaintManagerUI;

struct TImageInfo {
    cairo_surface_t* surface = nullptr;  // ARGB32, premultiplied
    int nX = 0;
    int nY = 0;
    bool alphaChannel = false;
    ~TImageInfo();
};

struct TFontInfo {
    CDuiString sFontName;
    int iSize = 12;  // pixels
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
    PangoFontDescription* desc = nullptr;
    int tmHeight = 0;  // line height in pixels
    ~TFontInfo();
};

// A parsed image description: "file='a.png' source='l,t,r,b' corner='l,t,r,b' fade='200'
// dest='l,t,r,b' hole='false' xtiled='false' ytiled='false'" or a plain file name.
struct TDrawInfo {
    CDuiString sFile;
    RECT rcSource;
    RECT rcCorner;
    RECT rcDest;
    bool hasSource = false;
    bool hasDest = false;
    BYTE fade = 255;
    bool hole = false;
    bool xtiled = false;
    bool ytiled = false;
    DWORD mask = 0;
    static TDrawInfo Parse(LPCTSTR description);
};

// The longest side of a cairo image surface: a larger one is refused by cairo (a surface in an
// error state, with no pixels), so no picture with a longer side is decoded.
inline constexpr int kMaxSurfaceSide = 32767;

// Bounds on an image file read from a place the program does not own (pictures from the phone,
// downloaded icons): the file's size is checked before it is read and the picture's dimensions,
// taken from the file's header, before it is decoded.
struct ImageLimits {
    std::uintmax_t maxBytes = 0;  // larger files are refused; 0: no limit
    // A picture wider than maxWidth, or taller than maxHeight, is refused (0: no limit besides
    // kMaxSurfaceSide, which holds for every picture).
    int maxWidth = 0;
    int maxHeight = 0;
};

// True when each side is 1 to kMaxSurfaceSide pixels and within the limits' sides.
bool ImageWithinLimits(int width, int height, const ImageLimits& limits);

class CRenderEngine {
public:
    static DWORD AdjustColor(DWORD dwColor, short H, short S, short L);
    // Loads an image file through gdk-pixbuf; null when missing, not an image or outside the
    // limits. Decoded images are shared while in use; a file replaced under the same path (another
    // modification time or size) is decoded anew.
    static std::shared_ptr<TImageInfo> LoadImage(const std::string& utf8Path, const ImageLimits& limits = {});

    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond, bool bVertical);
    static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
    static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor);
    static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor);

    // Draws bitmap part rcBmpPart stretched into rc (nine-slice with rcCorners), clipped to rcPaint.
    static void DrawImage(HDC hDC, cairo_surface_t* bitmap, const RECT& rc, const RECT& rcPaint,
                          const RECT& rcBmpPart, const RECT& rcCorners, bool alphaChannel, BYTE uFade = 255,
                          bool hole = false, bool xtiled = false, bool ytiled = false);
    // Draws an image description (see TDrawInfo) in rcItem; false when the image cannot be drawn.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

    // Plain text. With DT_CALCRECT nothing is drawn and rc receives the measured rectangle.
    static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                         int iFont, UINT uStyle);
    // Markup text (see EscapeMarkup). Link areas and their targets are returned in prcLinks and
    // sLinks (up to nLinkRects, which receives how many were found).
    static void DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                             RECT* prcLinks, CDuiString* sLinks, int& nLinkRects, UINT uStyle);
    static SIZE GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);
    // A new, empty layout in the kit's text context with font iFont (the caller unrefs it).
    static PangoLayout* CreateLayout(CPaintManagerUI* pManager, int iFont);
    // Draws a prepared layout with its top-left corner at origin.
    static void DrawLayout(HDC hDC, PangoLayout* layout, POINT origin, DWORD dwTextColor);

    // Makes data safe to place inside markup: every '<' and '{' is doubled, so that the text is
    // shown as it is and never read as a tag.
    static CDuiString EscapeMarkup(LPCTSTR text);

    // A new premultiplied ARGB32 surface holding the pixbuf's pixels (RGB or RGBA); null when cairo
    // cannot make one of that size.
    static cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf);
    // False for null and for a surface cairo left in an error state (it has no pixels): such a
    // surface is never drawn from nor written.
    static bool SurfaceUsable(cairo_surface_t* surface);

    // Writes a cairo image surface as PNG; false on failure.
    static bool SaveSurfaceToPng(cairo_surface_t* surface, const std::string& utf8Path);
};

}  // namespace DuiLib
