/*
 * Draws pictures, colours, lines and text with cairo and Pango. A picture description is parsed,
 * its surface comes from the manager or the file loader, and the surface is painted as up to nine
 * stretched or tiled parts. Text becomes a Pango layout that is either measured or painted; markup
 * is first turned into plain text, attributes, pictures and links, whose places are looked up in
 * the finished layout. The picture cache, Pango context and fallback font are created on first use
 * and live until the process ends.
 */
#include "platform/ui/ui_render.h"
#include "platform/ui/ui_text_wrap.h"
#include "platform/ui/ui_clip_scope.h"

#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_outside_images.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>

namespace DuiLib {

// The surface belongs to this object, so a raw surface pointer taken from it is good only while
// some shared_ptr still holds the TImageInfo.
TImageInfo::~TImageInfo() {
    if (surface) cairo_surface_destroy(surface);
}

TFontInfo::~TFontInfo() {
    if (desc) pango_font_description_free(desc);
}

namespace {

// Colours are packed as 0xAARRGGBB with plain, not premultiplied, channels: 0x80FF0000 gives red
// 1.0 and alpha 128 / 255, about 0.5.
void SetColor(cairo_t* cr, DWORD c) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          ((c >> 24) & 0xFF) / 255.0);
}

// What identifies the content of an image file without reading it.
struct FileStamp {
    std::filesystem::file_time_type modified;
    std::uintmax_t size = 0;
    bool operator==(const FileStamp&) const = default;
};

struct CachedImage {
    FileStamp stamp;
    // The cache does not keep a picture alive. Once the last user lets go, the entry stays but its
    // pointer is expired, and the next request decodes the file again.
    std::weak_ptr<TImageInfo> image;
};

std::map<std::string, CachedImage>& ImageCache() {
    // The map is allocated once and never destroyed, so it remains usable while other static
    // objects are torn down at exit.
    static auto* cache = new std::map<std::string, CachedImage>();
    return *cache;
}

std::optional<FileStamp> StampOf(const std::string& utf8Path) {
    std::error_code ec;
    std::filesystem::path path(utf8Path);
    // A missing path or a directory ends here with no stamp. The error_code overloads report
    // failure without throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    FileStamp stamp{std::filesystem::last_write_time(path, ec), std::filesystem::file_size(path, ec)};
    if (ec) return std::nullopt;
    return stamp;
}

bool WithinLimits(int width, int height, const ImageLimits& limits) { return ImageWithinLimits(width, height, limits); }

PangoContext* SharedPangoContext() {
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_get_default();
        PangoContext* c = pango_font_map_create_context(map);
        // At 96 dots per inch a font size given in points grows by a third in pixels: 12 points
        // become 16 pixels. Sizes set as absolute are not affected.
        pango_cairo_context_set_resolution(c, 96.0);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_SLIGHT);
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
        pango_cairo_context_set_font_options(c, opts);
        cairo_font_options_destroy(opts);
        return c;
    }();
    return ctx;
}

// A negative index asks for the manager's default font; no manager, an unknown index or a font
// without a description gives the fallback. The pointer is borrowed, so callers must not free it.
const PangoFontDescription* FontDesc(CPaintManagerUI* pm, int iFont) {
    static PangoFontDescription* fallback = [] {
        PangoFontDescription* d = pango_font_description_from_string("WenQuanYi Micro Hei,DejaVu Sans");
        // An absolute size is in device units, so the fallback is 12 pixels high whatever the
        // context's resolution.
        pango_font_description_set_absolute_size(d, 12 * PANGO_SCALE);
        return d;
    }();
    if (!pm) return fallback;
    TFontInfo* f = iFont >= 0 ? pm->GetFontInfo(iFont) : pm->GetDefaultFontInfo();
    return f && f->desc ? f->desc : fallback;
}

// Punctuation that closes a phrase: a line may not start with it, so it stays with the character
// before it.
bool ClosesAPhrase(gunichar c) {
    static const std::wstring kClosing = L"。，、；：！？）」』》〉】”’…,.;:!?)]}>";
    return kClosing.find(static_cast<wchar_t>(c)) != std::wstring::npos;
}

// Characters of the layout's last line, closing punctuation and blanks left out; -1 for a single
// line.
int LastLineCharacters(PangoLayout* layout) {
    // A last line holding one ideograph and a full stop counts as 1, and one made only of
    // punctuation counts as 0. The joiner U+2060 is left out too, as it shows nothing.
    const int count = pango_layout_get_line_count(layout);
    if (count < 2) return -1;
    // Pango's line positions are byte offsets into this UTF-8 text, not character counts, hence
    // the walk by whole characters below.
    const std::string_view text = pango_layout_get_text(layout);
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, count - 1);
    if (!line || line->start_index < 0 || static_cast<size_t>(line->start_index) > text.size()) return -1;
    const char* at = text.data() + line->start_index;
    const char* end = text.data() + text.size();
    int characters = 0;
    while (at < end) {
        // The two values tested next mean invalid and incomplete UTF-8. The walk stops there with
        // the count so far and does not step past the end of the text.
        const gunichar c = g_utf8_get_char_validated(at, end - at);
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) break;
        if (!ClosesAPhrase(c) && !g_unichar_isspace(c) && c != 0x2060) ++characters;
        at = g_utf8_next_char(at);
    }
    return characters;
}

// A wrapped text whose last line would hold a single character (with the punctuation closing it)
// is wrapped at the narrowest width that keeps its number of lines, so that the lines come out
// even. Where that is not enough (lines of a few characters) and the text may change, a word
// joiner keeps its last character with the one before.
void AvoidALoneLastCharacter(PangoLayout* layout, int width, bool mayJoin) {
    if (LastLineCharacters(layout) != 1) return;
    const int lines = pango_layout_get_line_count(layout);
    int narrow = 1, wide = width;  // `wide` keeps the number of lines
    // Binary search over pixel widths. From width 200 the first try is 1 + 199 / 2 = 100: if the
    // line count holds, wide drops to 100, otherwise narrow rises to 100. It ends when the two are
    // neighbours, after about eight layouts here.
    while (wide - narrow > 1) {
        const int middle = narrow + (wide - narrow) / 2;
        pango_layout_set_width(layout, middle * PANGO_SCALE);
        if (pango_layout_get_line_count(layout) == lines) wide = middle;
        else narrow = middle;
    }
    // The last width tried may have been one that added a line, so the width known to keep the
    // count is set again.
    pango_layout_set_width(layout, wide * PANGO_SCALE);
    if (LastLineCharacters(layout) >= 2) return;
    // Narrowing did not help, so the full width comes back before the text itself is changed.
    pango_layout_set_width(layout, width * PANGO_SCALE);
    if (!mayJoin) return;
    // A copy is needed because the layout owns its text and replaces it in the set_text call
    // below.
    std::string text = pango_layout_get_text(layout);
    const char* begin = text.data();
    const char* at = begin + text.size();
    // Walks back over closing punctuation and blanks to the last real character. The joiner goes
    // in front of it and forbids a break there, so at least two characters move to the last line
    // together.
    while (at > begin) {
        at = g_utf8_prev_char(at);
        const gunichar c = g_utf8_get_char(at);
        if (ClosesAPhrase(c) || g_unichar_isspace(c)) continue;
        // Inserting may move the string's buffer, which leaves `at` and `begin` stale; the loop
        // has to end right after it. A text with nothing before that character gets no joiner.
        if (at > begin) text.insert(static_cast<size_t>(at - begin), "\u2060");
        break;
    }
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
}

// A layout prepared for the style and rectangle.
PangoLayout* MakeLayout(const std::string& utf8, const PangoFontDescription* desc, const RECT& rc, UINT uStyle,
                        bool plain = true) {
    // The caller owns the returned layout and releases it with g_object_unref. The rectangle's
    // height plays no part here; only its width and the style flags do.
    PangoLayout* layout = pango_layout_new(SharedPangoContext());
    pango_layout_set_font_description(layout, desc);
    pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
    int width = RectWidth(rc);
    bool single = (uStyle & DT_SINGLELINE) != 0;
    bool calc = (uStyle & DT_CALCRECT) != 0;
    const bool ellipsis = (uStyle & DT_END_ELLIPSIS) != 0;
    // The width is set even when only measuring, because the height of wrapped text depends on it.
    // Pango counts in units of 1/1024 pixel, so 200 pixels become 204800.
    if (!single && (uStyle & DT_WORDBREAK) && width > 0) {
        pango_layout_set_width(layout, width * PANGO_SCALE);
        // Lines break between words, and inside a word only when it does not fit on a line by
        // itself.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // Markup passes plain as false: its attributes, pictures and links are stored as byte
        // offsets, which an inserted three-byte joiner would shift.
        AvoidALoneLastCharacter(layout, width, plain);
    } else if (width > 0 && !calc && (!single || ellipsis)) {
        // A single line without an ellipsis gets no width: pango would wrap it (its one-line
        // height holds only with an ellipsis), and the box's clip cuts it at the edge instead.
        pango_layout_set_width(layout, width * PANGO_SCALE);
        if (single) pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
    }
    if (single && !calc && ellipsis) {
        pango_layout_set_height(layout, 0);  // one line only
        pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
    // Measuring skips the alignment, since only the size of the text is wanted.
    if (!calc) {
        if (uStyle & DT_CENTER) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
        else if (uStyle & DT_RIGHT) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
    }
    return layout;
}

// With DT_CALCRECT the size is written into rc and the function returns before it touches the
// drawing context. Otherwise rc stays as it was and the text is painted, clipped to it.
void ShowLayout(cairo_t* cr, PangoLayout* layout, RECT& rc, DWORD color, UINT uStyle) {
    int lw = 0, lh = 0;
    pango_layout_get_pixel_size(layout, &lw, &lh);
    if (uStyle & DT_CALCRECT) {
        rc.right = rc.left + lw;
        rc.bottom = rc.top + lh;
        return;
    }
    double y = rc.top;
    // Text taller than the box gets a start above it: 26 pixels in a 20-pixel box begin 3 pixels
    // above the top, and the clip cuts both ends equally. DT_VCENTER wins over DT_BOTTOM.
    if (uStyle & DT_VCENTER) y = rc.top + (RectHeight(rc) - lh) / 2.0;
    else if (uStyle & DT_BOTTOM) y = rc.bottom - lh;
    double x = rc.left;
    if (pango_layout_get_width(layout) < 0) {  // no width set: align by hand
        if (uStyle & DT_CENTER) x = rc.left + (RectWidth(rc) - lw) / 2.0;
        else if (uStyle & DT_RIGHT) x = rc.right - lw;
    }
    cairo_save(cr);
    cairo_rectangle(cr, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
    cairo_clip(cr);
    SetColor(cr, color);
    // Rounding down starts the text on a whole pixel: 17 pixels of text in a box of 30 would begin
    // at 6.5 and begins at 6.
    cairo_move_to(cr, std::floor(x), std::floor(y));
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
}

// Gives hue in degrees from 0 to 360 and the other two from 0 to 1. Pure red has maximum 1 and
// minimum 0, hence lightness 0.5, saturation 1 and hue 0.
void RgbToHsl(DWORD c, float* h, float* s, float* l) {
    float r = ((c >> 16) & 0xFF) / 255.f, g = ((c >> 8) & 0xFF) / 255.f, b = (c & 0xFF) / 255.f;
    float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    *l = (mx + mn) / 2;
    // Greys have no hue, and leaving here also avoids dividing by a zero spread below.
    if (mx == mn) {
        *h = *s = 0;
        return;
    }
    float d = mx - mn;
    *s = *l > 0.5f ? d / (2 - mx - mn) : d / (mx + mn);
    // Adding 6 keeps the hue from going negative: magenta gives (0 - 1) / 1 + 6 = 5, which is 300
    // degrees.
    if (mx == r) *h = (g - b) / d + (g < b ? 6 : 0);
    else if (mx == g) *h = (b - r) / d + 2;
    else *h = (r - g) / d + 4;
    *h *= 60;
}

// One channel's value at position t on the colour circle, where a full turn is 1. Callers pass the
// hue shifted by a third either way, so t may fall just outside 0 to 1 and is wrapped once.
float HueToRgb(float p, float q, float t) {
    if (t < 0) t += 1;
    if (t > 1) t -= 1;
    if (t < 1.f / 6) return p + (q - p) * 6 * t;
    if (t < 0.5f) return q;
    if (t < 2.f / 3) return p + (q - p) * (2.f / 3 - t) * 6;
    return p;
}

}  // namespace

// Each side on its own: a picture 16 pixels wide is still refused when it is 33,000 tall.
bool ImageWithinLimits(int width, int height, const ImageLimits& limits) {
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return false;
    // A limit of zero or less means none for that side, but the cairo maximum tested above still
    // applies.
    if (limits.maxWidth > 0 && width > limits.maxWidth) return false;
    return !(limits.maxHeight > 0 && height > limits.maxHeight);
}

// Reads either a bare file name or a run of key='value' pairs such as file='a.png'
// corner='4,4,4,4'. Malformed input ends the reading, and the fields found up to there are kept;
// unknown keys are skipped.
TDrawInfo TDrawInfo::Parse(LPCTSTR description) {
    TDrawInfo info;
    if (!description) return info;
    std::wstring s(description);
    // Without an equals sign the whole string is the file name, spaces included.
    if (s.find(L'=') == std::wstring::npos) {
        info.sFile = s;
        return info;
    }
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        size_t eq = s.find(L'=', i);
        if (eq == std::wstring::npos) break;
        std::wstring key = s.substr(i, eq - i);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        i = eq + 1;
        while (i < s.size() && s[i] == ' ') ++i;
        if (i >= s.size() || (s[i] != '\'' && s[i] != '"')) break;
        // The value ends at the same kind of quote that opened it, so a value in single quotes may
        // contain double ones.
        wchar_t q = s[i++];
        size_t end = s.find(q, i);
        if (end == std::wstring::npos) break;
        std::wstring value = s.substr(i, end - i);
        i = end + 1;
        if (key == L"file" || key == L"res") info.sFile = value;
        else if (key == L"source") { info.rcSource = ParseRect(value.c_str()); info.hasSource = true; }
        else if (key == L"corner") info.rcCorner = ParseRect(value.c_str());
        else if (key == L"dest") { info.rcDest = ParseRect(value.c_str()); info.hasDest = true; }
        else if (key == L"fade") info.fade = static_cast<BYTE>(std::clamp<long>(std::wcstol(value.c_str(), nullptr, 10), 0, 255));
        else if (key == L"hole") info.hole = ParseBool(value.c_str());
        else if (key == L"xtiled") info.xtiled = ParseBool(value.c_str());
        else if (key == L"ytiled") info.ytiled = ParseBool(value.c_str());
        else if (key == L"mask") info.mask = ParseColor(value.c_str());
    }
    return info;
}

// Shifts hue by H - 180 degrees and scales saturation and lightness by S and L percent; alpha is
// untouched. With H 240 and the others 100, red moves from 0 to 60 degrees and becomes yellow.
DWORD CRenderEngine::AdjustColor(DWORD dwColor, short H, short S, short L) {
    if (H == 180 && S == 100 && L == 100) return dwColor;
    float h, s, l;
    RgbToHsl(dwColor, &h, &s, &l);
    // Adding a full turn before the remainder keeps the result positive for downward shifts: hue
    // 30 with H 100 gives 30 - 80 + 360 = 310.
    h = std::fmod(h + (H - 180) + 360.f, 360.f);
    s = std::clamp(s * S / 100.f, 0.f, 1.f);
    l = std::clamp(l * L / 100.f, 0.f, 1.f);
    float r, g, b;
    // With no saturation the three channels all equal the lightness, so the hue is not needed.
    if (s == 0) {
        r = g = b = l;
    } else {
        // p and q are the lowest and highest channel values for this saturation and lightness; for
        // l = 0.5 and s = 1 they are 0 and 1.
        float q = l < 0.5f ? l * (1 + s) : l + s - l * s, p = 2 * l - q, hk = h / 360.f;
        r = HueToRgb(p, q, hk + 1.f / 3);
        g = HueToRgb(p, q, hk);
        b = HueToRgb(p, q, hk - 1.f / 3);
    }
    return (dwColor & 0xFF000000) | (static_cast<DWORD>(r * 255 + 0.5f) << 16) | (static_cast<DWORD>(g * 255 + 0.5f) << 8) |
           static_cast<DWORD>(b * 255 + 0.5f);
}

namespace {

// Decodes the file once its header's dimensions passed the limits (and checks the decoded ones).
std::shared_ptr<TImageInfo> DecodeImage(const std::string& utf8Path, const ImageLimits& limits) {
    int width = 0, height = 0;
    if (!gdk_pixbuf_get_file_info(utf8Path.c_str(), &width, &height)) return nullptr;
    if (!WithinLimits(width, height, limits)) return nullptr;
    GError* err = nullptr;
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(utf8Path.c_str(), &err);
    if (!pb) {
        if (err) g_error_free(err);
        return nullptr;
    }
    auto info = std::make_shared<TImageInfo>();
    info->nX = gdk_pixbuf_get_width(pb);
    info->nY = gdk_pixbuf_get_height(pb);
    if (WithinLimits(info->nX, info->nY, limits)) {
        info->surface = CRenderEngine::SurfaceFromPixbuf(pb);
        info->alphaChannel = gdk_pixbuf_get_has_alpha(pb);
    }
    // The surface holds its own copy of the pixels, so the pixbuf can go. If the limits or the
    // conversion failed, the surface is still null and the caller gets nullptr.
    g_object_unref(pb);
    return info->surface ? info : nullptr;
}

}  // namespace

// The file's time and size are read on each call, so a file replaced on disk is decoded anew. The
// cache holds only a weak pointer: the caller's shared_ptr keeps the picture alive.
std::shared_ptr<TImageInfo> CRenderEngine::LoadImage(const std::string& utf8Path, const ImageLimits& limits) {
    std::optional<FileStamp> stamp = StampOf(utf8Path);
    if (!stamp || (limits.maxBytes > 0 && stamp->size > limits.maxBytes)) return nullptr;
    auto& cache = ImageCache();
    auto it = cache.find(utf8Path);
    // A picture decoded earlier under wider limits is still tested against this call's limits and
    // refused if it is too large.
    if (it != cache.end() && it->second.stamp == *stamp)
        if (auto p = it->second.image.lock()) return WithinLimits(p->nX, p->nY, limits) ? p : nullptr;
    std::shared_ptr<TImageInfo> info = DecodeImage(utf8Path, limits);
    // Only successes are stored, so a file that failed to decode is tried again on the next call.
    if (info) cache[utf8Path] = CachedImage{*stamp, info};
    return info;
}

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
    if ((color >> 24) == 0 || IsRectEmpty(rc)) return;
    SetColor(hDC, color);
    cairo_rectangle(hDC, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
    cairo_fill(hDC);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD a, DWORD b, bool bVertical) {
    cairo_pattern_t* p = bVertical ? cairo_pattern_create_linear(0, rc.top, 0, rc.bottom)
                                   : cairo_pattern_create_linear(rc.left, 0, rc.right, 0);
    cairo_pattern_add_color_stop_rgba(p, 0, ((a >> 16) & 0xFF) / 255.0, ((a >> 8) & 0xFF) / 255.0, (a & 0xFF) / 255.0, (a >> 24) / 255.0);
    cairo_pattern_add_color_stop_rgba(p, 1, ((b >> 16) & 0xFF) / 255.0, ((b >> 8) & 0xFF) / 255.0, (b & 0xFF) / 255.0, (b >> 24) / 255.0);
    // The context takes its own reference to the pattern; the destroy call below drops only the
    // local one.
    cairo_set_source(hDC, p);
    cairo_rectangle(hDC, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
    cairo_fill(hDC);
    cairo_pattern_destroy(p);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
    SetColor(hDC, dwPenColor);
    cairo_set_line_width(hDC, nSize);
    // Cairo centres a stroke on its path, so the half pixel makes a one-pixel horizontal line at y
    // = 10 cover exactly the row from 10 to 11.
    cairo_move_to(hDC, rc.left + 0.5, rc.top + 0.5);
    cairo_line_to(hDC, rc.right + 0.5, rc.bottom + 0.5);
    cairo_stroke(hDC);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor) {
    SetColor(hDC, dwPenColor);
    cairo_set_line_width(hDC, nSize);
    // The path is moved inwards by half the pen so that the whole stroke stays inside rc. A
    // 2-pixel pen on 0..100 runs along 1 and 99 and covers 0..2 and 98..100.
    double h = nSize / 2.0;
    cairo_rectangle(hDC, rc.left + h, rc.top + h, RectWidth(rc) - nSize, RectHeight(rc) - nSize);
    cairo_stroke(hDC);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize, DWORD dwPenColor) {
    // The corners are circular: the smaller of the two diameters sets the radius, so 12 x 8 gives
    // 4.
    double r = std::min(width, height) / 2.0, h = nSize / 2.0;
    double x = rc.left + h, y = rc.top + h, w = RectWidth(rc) - nSize, ht = RectHeight(rc) - nSize;
    SetColor(hDC, dwPenColor);
    cairo_set_line_width(hDC, nSize);
    // Starts a fresh path, so that no line is drawn from an earlier current point to the first
    // arc. The arcs then join up by straight sides.
    cairo_new_sub_path(hDC);
    cairo_arc(hDC, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(hDC, x + w - r, y + ht - r, r, 0, M_PI / 2);
    cairo_arc(hDC, x + r, y + ht - r, r, M_PI / 2, M_PI);
    cairo_arc(hDC, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(hDC);
    cairo_stroke(hDC);
}

namespace {
void DrawPart(cairo_t* cr, cairo_surface_t* bmp, const RECT& dst, const RECT& src, double alpha, bool xtiled,
              bool ytiled) {
    // Besides saving work, this keeps the divisions in the scale below away from a zero source
    // size.
    if (IsRectEmpty(dst) || IsRectEmpty(src)) return;
    // Sampling through a sub-surface limits the filter and the tiling to this part, so pixels of
    // neighbouring parts do not bleed in.
    cairo_surface_t* sub = cairo_surface_create_for_rectangle(bmp, src.left, src.top, RectWidth(src), RectHeight(src));
    if (cairo_surface_status(sub) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(sub);
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, dst.left, dst.top, RectWidth(dst), RectHeight(dst));
    cairo_clip(cr);
    // The origin moves to the target's corner first, so that the scale below stretches from there
    // and tiling starts there.
    cairo_translate(cr, dst.left, dst.top);
    if (!xtiled && !ytiled)
        cairo_scale(cr, static_cast<double>(RectWidth(dst)) / RectWidth(src), static_cast<double>(RectHeight(dst)) / RectHeight(src));
    cairo_set_source_surface(cr, sub, 0, 0);
    cairo_pattern_t* pat = cairo_get_source(cr);
    // Padding repeats the border pixels when stretching; otherwise the filter would mix in
    // transparency and fade the edges. Tiled parts keep their own size and repeat instead.
    cairo_pattern_set_extend(pat, (xtiled || ytiled) ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_GOOD);
    if (alpha >= 1.0) cairo_paint(cr);
    else cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
    cairo_surface_destroy(sub);
}
}  // namespace

void CRenderEngine::DrawImage(HDC hDC, cairo_surface_t* bitmap, const RECT& rc, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool, BYTE uFade, bool hole, bool xtiled, bool ytiled) {
    if (!SurfaceUsable(bitmap)) return;
    RECT clip;
    if (!IntersectRect(&clip, &rc, &rcPaint)) return;
    cairo_save(hDC);
    // The clip covers both the target and the area being repainted, while each part is still
    // scaled from the full target, so a partial repaint matches a full one.
    cairo_rectangle(hDC, clip.left, clip.top, RectWidth(clip), RectHeight(clip));
    cairo_clip(hDC);
    double alpha = uFade / 255.0;
    const RECT& s = rcBmpPart;
    const RECT& c = rcCorners;
    // Middle.
    if (!hole) {
        // With all corners zero this one call draws the whole picture. Corners that use up the
        // target leave an empty rectangle, which DrawPart skips.
        DrawPart(hDC, bitmap, RECT{rc.left + c.left, rc.top + c.top, rc.right - c.right, rc.bottom - c.bottom},
                 RECT{s.left + c.left, s.top + c.top, s.right - c.right, s.bottom - c.bottom}, alpha, xtiled, ytiled);
    }
    if (c.left || c.top || c.right || c.bottom) {
        // Corners.
        DrawPart(hDC, bitmap, RECT{rc.left, rc.top, rc.left + c.left, rc.top + c.top}, RECT{s.left, s.top, s.left + c.left, s.top + c.top}, alpha, false, false);
        // The same corner sizes cut the source and the target, so these four parts are drawn
        // unscaled.
        DrawPart(hDC, bitmap, RECT{rc.right - c.right, rc.top, rc.right, rc.top + c.top}, RECT{s.right - c.right, s.top, s.right, s.top + c.top}, alpha, false, false);
        DrawPart(hDC, bitmap, RECT{rc.left, rc.bottom - c.bottom, rc.left + c.left, rc.bottom}, RECT{s.left, s.bottom - c.bottom, s.left + c.left, s.bottom}, alpha, false, false);
        DrawPart(hDC, bitmap, RECT{rc.right - c.right, rc.bottom - c.bottom, rc.right, rc.bottom}, RECT{s.right - c.right, s.bottom - c.bottom, s.right, s.bottom}, alpha, false, false);
        // Edges.
        DrawPart(hDC, bitmap, RECT{rc.left + c.left, rc.top, rc.right - c.right, rc.top + c.top}, RECT{s.left + c.left, s.top, s.right - c.right, s.top + c.top}, alpha, false, false);
        // Edges keep their thickness and stretch only along their length; tiling applies to the
        // middle alone.
        DrawPart(hDC, bitmap, RECT{rc.left + c.left, rc.bottom - c.bottom, rc.right - c.right, rc.bottom}, RECT{s.left + c.left, s.bottom - c.bottom, s.right - c.right, s.bottom}, alpha, false, false);
        DrawPart(hDC, bitmap, RECT{rc.left, rc.top + c.top, rc.left + c.left, rc.bottom - c.bottom}, RECT{s.left, s.top + c.top, s.left + c.left, s.bottom - c.bottom}, alpha, false, false);
        DrawPart(hDC, bitmap, RECT{rc.right - c.right, rc.top + c.top, rc.right, rc.bottom - c.bottom}, RECT{s.right - c.right, s.top + c.top, s.right, s.bottom - c.bottom}, alpha, false, false);
    }
    cairo_restore(hDC);
}

// Draws the picture a description names into an item's box. False means that there is nothing
// usable to draw; true also covers a good picture that lies outside the area being painted or is
// not ready yet.
bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR pStrImage, LPCTSTR pStrModify) {
    if (!pStrImage || !*pStrImage) return false;
    TDrawInfo info = TDrawInfo::Parse(pStrImage);
    if (pStrModify && *pStrModify) {
        TDrawInfo mod = TDrawInfo::Parse(pStrModify);
        if (mod.hasDest) { info.rcDest = mod.rcDest; info.hasDest = true; }
        if (mod.hasSource) { info.rcSource = mod.rcSource; info.hasSource = true; }
        // A modifier's fade of 255 counts as not given, so the fade of the main description stays.
        if (mod.fade != 255) info.fade = mod.fade;
    }
    if (info.sFile.empty()) return false;
    RECT rc = rcItem;
    if (info.hasDest) {
        // The dest rectangle is relative to the item's corner and cut at its right and bottom. In
        // an item at 10,10,60,40, dest 5,5,100,20 becomes 15,15,110,30, and its right edge is then
        // cut to 60.
        rc = RECT{rcItem.left + info.rcDest.left, rcItem.top + info.rcDest.top, rcItem.left + info.rcDest.right,
                  rcItem.top + info.rcDest.bottom};
        if (rc.right > rcItem.right) rc.right = rcItem.right;
        if (rc.bottom > rcItem.bottom) rc.bottom = rcItem.bottom;
    }
    std::shared_ptr<TImageInfo> image;
    if (IsOutsideProgramFolder(info.sFile)) {
        // A picture from outside: drawn whole, from the copy the picture worker made for this box
        // under the limits the box gives; nothing yet (but kept) while it is being checked.
        const SIZE box{std::clamp<LONG>(RectWidth(rc), 1, kMaxSurfaceSide), std::clamp<LONG>(RectHeight(rc), 1, kMaxSurfaceSide)};
        // The box is at least 1 pixel on each side here, so an empty target still gives a valid
        // size to derive limits from.
        const OutsideImage checked = LoadOutsideImage(pManager ? pManager->GetPaintWindow() : 0, info.sFile,
                                                      BoxPictureLimits(box.cx, box.cy), box);
        if (checked.state == OutsideImageState::kRefused) return false;
        if (!checked.image) return true;
        RECT visible;
        if (!IntersectRect(&visible, &rc, &rcPaint)) return true;
        DrawImage(hDC, checked.image->surface, rc, rcPaint, RECT{0, 0, checked.image->nX, checked.image->nY}, RECT{},
                  checked.image->alphaChannel, info.fade);
        return true;
    }
    if (pManager) image = pManager->GetImage(info.sFile.c_str());
    else image = LoadImage(CPaintManagerUI::ResolvePath(info.sFile.c_str()));
    if (!image) return false;
    RECT src = info.hasSource ? info.rcSource : RECT{0, 0, image->nX, image->nY};
    // A source rectangle reaching past the picture is cut: 0,0,64,64 on a 48 x 48 picture becomes
    // 0,0,48,48, which is then stretched over the full target.
    src.right = std::min(src.right, image->nX);
    src.bottom = std::min(src.bottom, image->nY);
    if (IsRectEmpty(src)) return false;
    RECT visible;
    if (!IntersectRect(&visible, &rc, &rcPaint)) return true;  // nothing to show, but the image is fine
    DrawImage(hDC, image->surface, rc, rcPaint, src, info.rcCorner, image->alphaChannel, info.fade, info.hole, info.xtiled, info.ytiled);
    return true;
}

// Answers the lines as DrawText would break them with DT_WORDBREAK at the same font and width,
// since both use MakeLayout. Null text gives no lines; a width of zero or less leaves only the
// text's own line breaks.
std::vector<std::wstring> WrappedLines(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, int width) {
    std::vector<std::wstring> lines;
    if (!pstrText) return lines;
    const std::string utf8 = WideToUtf8(pstrText);
    RECT rc{0, 0, width, 1000};
    PangoLayout* layout = MakeLayout(utf8, FontDesc(pManager, iFont), rc, DT_WORDBREAK);
    // Read back from the layout, not taken from utf8, because a joiner may have been added and the
    // line offsets refer to the changed text.
    const std::string shown = pango_layout_get_text(layout);
    const int count = pango_layout_get_line_count(layout);
    for (int i = 0; i < count; ++i) {
        PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
        // Offset and length are in bytes, so the line is cut out of the UTF-8 text before it is
        // converted.
        std::wstring wide = Utf8ToWide(shown.substr(static_cast<size_t>(line->start_index), static_cast<size_t>(line->length)));
        wide.erase(std::remove(wide.begin(), wide.end(), L'\u2060'), wide.end());  // the joiner shows nothing
        lines.push_back(std::move(wide));
    }
    g_object_unref(layout);
    return lines;
}

// rc changes only under DT_CALCRECT, when it takes the measured size; null text leaves it
// untouched.
void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                             int iFont, UINT uStyle) {
    if (!pstrText) return;
    std::string utf8 = WideToUtf8(pstrText);
    PangoLayout* layout = MakeLayout(utf8, FontDesc(pManager, iFont), rc, uStyle);
    ShowLayout(hDC, layout, rc, dwTextColor, uStyle);
    g_object_unref(layout);
}

namespace {

struct HtmlImage {
    // Byte offset of the placeholder in the output text; the shared pointer beside it holds the
    // picture until it has been drawn.
    int byteIndex;
    std::shared_ptr<TImageInfo> image;
};
struct HtmlLink {
    // Byte offsets in the output text. An end of -1 marks a link whose closing tag has not been
    // met.
    int start, end;
    CDuiString target;
};

struct Style {
    bool bold = false, italic = false, underline = false;
    DWORD color = 0;
    bool hasColor = false;
    // A negative value means that no font tag is in force.
    int font = -1;
    bool link = false;
};

// Turns markup into plain UTF-8 text plus pango attributes: {b}{/b}, {i}, {u}, {c #colour},
// {f font}, {a target} open and close a style; {x width} is a gap, {i file} an image, {n} and {p}
// a new line; a doubled opener is the character itself. Anything else is text.
class MarkupParser {
public:
    MarkupParser(CPaintManagerUI* pm, std::string& out, PangoAttrList* attrs, std::vector<HtmlImage>& images,
                 std::vector<HtmlLink>& links)
        : m_pm(pm), m_out(out), m_attrs(attrs), m_images(images), m_links(links) {}

    // For a{b}b{/b} the letter a is appended, {b} closes the plain run [0,1) and pushes bold, b is
    // appended, and {/b} applies bold to [1,2) and pops it. The text is then "ab".
    void Run(std::wstring_view src) {
        size_t i = 0;
        while (i < src.size()) {
            size_t next = Tag(src, i);
            if (next != i) {
                i = next;
                continue;
            }
            // One wchar_t is converted at a time, which relies on each holding a whole code point,
            // as on Linux.
            m_out += WideToUtf8(std::wstring_view(&src[i], 1));
            ++i;
        }
        Flush();
        // A link left open runs to the end of the text.
        for (auto& l : m_links)
            if (l.end < 0) l.end = static_cast<int>(m_out.size());
    }

private:
    // Reads the tag at src[i] when there is one it knows; answers where the text goes on (i when
    // src[i] is text).
    size_t Tag(std::wstring_view src, size_t i) {
        wchar_t ch = src[i];
        if (ch != '<' && ch != '{') return i;
        if (i + 1 < src.size() && src[i + 1] == ch) {  // doubled opener: the character itself
            m_out += static_cast<char>(ch);
            return i + 2;
        }
        size_t close = src.find(ch == '<' ? '>' : '}', i + 1);
        // An opener without its closer, or with the closer 260 or more characters away, is
        // ordinary text.
        if (close == std::wstring_view::npos || close - i >= 260) return i;
        std::wstring_view tag = src.substr(i + 1, close - i - 1);
        bool end = !tag.empty() && tag[0] == '/';
        if (end) tag.remove_prefix(1);
        std::wstring_view name = tag.substr(0, tag.find(' '));
        std::wstring arg = tag.size() > name.size() ? std::wstring(tag.substr(name.size() + 1)) : std::wstring();
        while (!arg.empty() && arg.front() == ' ') arg.erase(arg.begin());
        // Style tags are tried first because {i} alone means italic, while {i file} falls through
        // to the picture. A name neither method knows answers i, so its opener is written out as
        // text.
        return StyleTag(name, arg, end) || ContentTag(name, arg, end) ? close + 1 : i;
    }

    bool StyleTag(std::wstring_view name, const std::wstring& arg, bool end) {
        bool style = name == L"b" || name == L"u" || (name == L"i" && (end || arg.empty())) || name == L"c" ||
                     name == L"f" || name == L"a";
        if (!style) return false;
        // Text collected so far must take the old style before the stack changes.
        Flush();
        if (end) {
            // The base style stays on the stack, so back() is valid even after a stray end tag. An
            // end tag pops the newest style whatever its name, so tags have to be nested properly.
            if (m_stack.size() > 1) m_stack.pop_back();
            if (name == L"a") CloseLink();
            return true;
        }
        // Starting from a copy of the current style lets nested tags add up: u inside b is bold
        // and underlined.
        Style st = m_stack.back();
        if (name == L"b") st.bold = true;
        else if (name == L"u") st.underline = true;
        else if (name == L"i") st.italic = true;
        else if (name == L"c") { st.color = ParseColor(arg.c_str()); st.hasColor = true; }
        else if (name == L"f") st.font = static_cast<int>(std::wcstol(arg.c_str(), nullptr, 10));
        else if (name == L"a") {
            st.link = true;
            m_links.push_back(HtmlLink{static_cast<int>(m_out.size()), -1, CDuiString(arg)});
        }
        m_stack.push_back(st);
        return true;
    }

    bool ContentTag(std::wstring_view name, const std::wstring& arg, bool end) {
        if (end) return false;
        if (name == L"x") {
            int w = static_cast<int>(std::wcstol(arg.c_str(), nullptr, 10));
            // Gaps from 1 to 4095 pixels are made; other widths show nothing, but the tag is still
            // consumed.
            if (w > 0 && w < 4096) AddShape(w, 1);
        } else if (name == L"i") {
            std::wstring file = arg.substr(0, arg.find(' '));
            std::shared_ptr<TImageInfo> img = m_pm ? m_pm->GetImage(file.c_str())
                                                   : CRenderEngine::LoadImage(CPaintManagerUI::ResolvePath(file.c_str()));
            // A picture that cannot be loaded leaves no trace in the text, neither a gap nor the
            // tag itself.
            if (img) m_images.push_back(HtmlImage{AddShape(img->nX, img->nY), img});
        } else if (name == L"n" || name == L"p") {
            m_out += '\n';
        } else {
            return false;
        }
        return true;
    }

    void CloseLink() {
        // Searching from the end closes the most recently opened link.
        for (auto it = m_links.rbegin(); it != m_links.rend(); ++it)
            if (it->end < 0) {
                it->end = static_cast<int>(m_out.size());
                return;
            }
    }

    void Add(PangoAttribute* a, size_t from, size_t to) {
        a->start_index = static_cast<guint>(from);
        a->end_index = static_cast<guint>(to);
        // The list takes ownership of the attribute, so it is not freed here.
        pango_attr_list_insert(m_attrs, a);
    }

    // The attributes of a style over the bytes [from, to).
    void Apply(size_t from, size_t to, const Style& st) {
        if (from >= to) return;
        if (st.font >= 0 && m_pm) {
            // The font goes in first: attributes inserted later at the same start take precedence,
            // so bold and italic can override the font's own weight and slant.
            if (TFontInfo* f = m_pm->GetFontInfo(st.font); f && f->desc) Add(pango_attr_font_desc_new(f->desc), from, to);
        }
        if (st.bold) Add(pango_attr_weight_new(PANGO_WEIGHT_BOLD), from, to);
        if (st.italic) Add(pango_attr_style_new(PANGO_STYLE_ITALIC), from, to);
        if (st.underline) Add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), from, to);
        if (!st.hasColor && !st.link) return;
        // A colour tag in force wins over the link colour.
        DWORD c = st.hasColor ? st.color : (m_pm ? m_pm->GetDefaultLinkFontColor() : 0);
        // Pango wants 16-bit channels, and 257 maps the range exactly: 255 * 257 = 65535.
        Add(pango_attr_foreground_new(((c >> 16) & 0xFF) * 257, ((c >> 8) & 0xFF) * 257, (c & 0xFF) * 257), from, to);
        // Alpha 0 is raised to 1, because Pango's renderer takes an alpha of 0 as not set.
        Add(pango_attr_foreground_alpha_new(static_cast<guint16>(std::max<DWORD>(1, (c >> 24)) * 257)), from, to);
    }

    // The text since the last style change takes the current style.
    void Flush() {
        Apply(m_runStart, m_out.size(), m_stack.back());
        m_runStart = m_out.size();
    }

    // A w x h box in the text (an image or a gap); answers its byte index.
    int AddShape(int w, int h) {
        // Ends the text run before the box. Moving m_runStart past the placeholder afterwards
        // keeps the current style off it.
        Flush();
        size_t at = m_out.size();
        m_out += "\xEF\xBF\xBC";  // U+FFFC object replacement
        // Three quarters of the box stand above the baseline: a 16-pixel picture reaches 12 up and
        // 4 down.
        PangoRectangle r{0, -h * PANGO_SCALE * 3 / 4, w * PANGO_SCALE, h * PANGO_SCALE};
        Add(pango_attr_shape_new(&r, &r), at, m_out.size());
        m_runStart = m_out.size();
        return static_cast<int>(at);
    }

    CPaintManagerUI* m_pm;
    std::string& m_out;
    PangoAttrList* m_attrs;
    std::vector<HtmlImage>& m_images;
    std::vector<HtmlLink>& m_links;
    std::vector<Style> m_stack{Style{}};
    size_t m_runStart = 0;
};

}  // namespace

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText, DWORD dwTextColor,
                                 RECT* prcLinks, CDuiString* sLinks, int& nLinkRects, UINT uStyle) {
    // nLinkRects carries the capacity of both arrays in and the number of links written out.
    int maxLinks = nLinkRects;
    nLinkRects = 0;
    if (!pstrText) return;
    std::string text;
    PangoAttrList* attrs = pango_attr_list_new();
    std::vector<HtmlImage> images;
    std::vector<HtmlLink> links;
    MarkupParser(pManager, text, attrs, images, links).Run(pstrText);
    PangoLayout* layout = MakeLayout(text, FontDesc(pManager, -1), rc, uStyle, false);
    pango_layout_set_attributes(layout, attrs);
    // The layout holds its own reference to the list.
    pango_attr_list_unref(attrs);
    RECT target = rc;
    ShowLayout(hDC, layout, rc, dwTextColor, uStyle);
    if (!(uStyle & DT_CALCRECT)) {
        int lw = 0, lh = 0;
        pango_layout_get_pixel_size(layout, &lw, &lh);
        // Repeats the vertical placement of ShowLayout, rounding included; the two must change
        // together, or pictures and link areas drift away from the text.
        double oy = target.top;
        if (uStyle & DT_VCENTER) oy = target.top + (RectHeight(target) - lh) / 2.0;
        else if (uStyle & DT_BOTTOM) oy = target.bottom - lh;
        oy = std::floor(oy);
        for (const HtmlImage& im : images) {
            PangoRectangle pos;
            pango_layout_index_to_pos(layout, im.byteIndex, &pos);
            int x = target.left + pos.x / PANGO_SCALE;
            // Sets the picture's bottom on the bottom of the space reserved for it. Positions are
            // relative to the layout, so its origin is added.
            int y = static_cast<int>(oy) + (pos.y + pos.height) / PANGO_SCALE - im.image->nY;
            RECT dst{x, y, x + im.image->nX, y + im.image->nY};
            DrawImage(hDC, im.image->surface, dst, target, RECT{0, 0, im.image->nX, im.image->nY}, RECT{}, true);
        }
        for (const HtmlLink& l : links) {
            if (nLinkRects >= maxLinks || !prcLinks) break;
            PangoRectangle a, b;
            pango_layout_index_to_pos(layout, l.start, &a);
            // The end offset is exclusive, so one byte back lands in the link's last character.
            // The maximum covers a link without text.
            pango_layout_index_to_pos(layout, std::max(l.start, l.end - 1), &b);
            RECT r{target.left + a.x / PANGO_SCALE, static_cast<int>(oy) + a.y / PANGO_SCALE,
                   target.left + (b.x + b.width) / PANGO_SCALE, static_cast<int>(oy) + (b.y + b.height) / PANGO_SCALE};
            prcLinks[nLinkRects] = r;
            if (sLinks) sLinks[nLinkRects] = l.target;
            ++nLinkRects;
        }
    }
    g_object_unref(layout);
}

SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle) {
    // Starting at 0,0 makes the measured right and bottom the width and height themselves.
    RECT rc{0, 0, 9999, 9999};
    DrawText(hDC, pManager, rc, pstrText, 0, iFont, uStyle | DT_CALCRECT | DT_SINGLELINE);
    return SIZE{rc.right, rc.bottom};
}

// The caller owns the layout and must unref it. It has no text or width yet.
PangoLayout* CRenderEngine::CreateLayout(CPaintManagerUI* pManager, int iFont) {
    PangoLayout* layout = pango_layout_new(SharedPangoContext());
    pango_layout_set_font_description(layout, FontDesc(pManager, iFont));
    return layout;
}

// The origin is the layout's top left corner; no clip is set here, so the text may run past any
// box.
void CRenderEngine::DrawLayout(HDC hDC, PangoLayout* layout, POINT origin, DWORD dwTextColor) {
    cairo_save(hDC);
    SetColor(hDC, dwTextColor);
    cairo_move_to(hDC, origin.x, origin.y);
    pango_cairo_show_layout(hDC, layout);
    cairo_restore(hDC);
}

// Doubles both openers, which the markup parser turns back into one: a<b becomes a<<b and shows as
// a<b. Closers need no escape, as they mean something only after an opener.
CDuiString CRenderEngine::EscapeMarkup(LPCTSTR text) {
    CDuiString out;
    if (!text) return out;
    for (const wchar_t* p = text; *p; ++p) {
        out += *p;
        if (*p == '<' || *p == '{') out += *p;
    }
    return out;
}

// Copies the pixels into a new surface that the caller owns, or answers nullptr.
cairo_surface_t* CRenderEngine::SurfaceFromPixbuf(GdkPixbuf* pb) {
    int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
    int n = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
    const guchar* src = gdk_pixbuf_read_pixels(pb);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(s);
    unsigned char* dst = cairo_image_surface_get_data(s);
    // Cairo refuses a side over kMaxSurfaceSide (and what it cannot allocate) with a surface in an
    // error state and no data.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || !dst || n < 3) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    int dstride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows are found by stride, since either buffer may pad its rows beyond the pixels.
        const guchar* p = src + y * stride;
        auto* q = reinterpret_cast<uint32_t*>(dst + y * dstride);
        for (int x = 0; x < w; ++x, p += n) {
            unsigned a = n == 4 ? p[3] : 255;
            // Cairo's ARGB32 stores colours multiplied by alpha: red 200 at alpha 128 becomes 200
            // * 128 / 255 = 100. Without this, half-transparent edges would come out too bright.
            unsigned r = p[0] * a / 255, g = p[1] * a / 255, b = p[2] * a / 255;
            q[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Tells cairo that the pixels were changed behind its back, so that it drops anything cached
    // from them.
    cairo_surface_mark_dirty(s);
    return s;
}

// Cairo reports a failed creation by a non-null surface in an error state, so testing the pointer
// alone is not enough.
bool CRenderEngine::SurfaceUsable(cairo_surface_t* surface) {
    return surface && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
}

bool CRenderEngine::SaveSurfaceToPng(cairo_surface_t* surface, const std::string& utf8Path) {
    return SurfaceUsable(surface) && cairo_surface_write_to_png(surface, utf8Path.c_str()) == CAIRO_STATUS_SUCCESS;
}

// The save here pairs with the restore in the destructor, so scopes on one context must end in
// reverse order and the context must outlive them.
CClipScope::CClipScope(HDC hDC, const RECT& rc) : m_hDC(hDC) {
    cairo_save(m_hDC);
    cairo_rectangle(m_hDC, rc.left, rc.top, RectWidth(rc), RectHeight(rc));
    cairo_clip(m_hDC);
}

// Restoring undoes more than the clip: colour, line width and transform set within the scope go
// back as well.
CClipScope::~CClipScope() { cairo_restore(m_hDC); }

}  // namespace DuiLib
