/*
 * Plays an animated image as a list of cairo surfaces decoded in one go and shown one at a time.
 * LoadFrames fills the list once per image path, and PlayGif arms a control timer with the current
 * frame's delay. Each tick reaches DoEvent, which moves m_nFramePosition, arms the timer again
 * with the new frame's delay and invalidates; DoPaint then draws the frame at that position.
 */
#include "platform/ui/ui_gif.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/os/files.h"
#include "platform/ui/ui_kit_helpers.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_window.h"

namespace DuiLib {

namespace {

// Number of images in a GIF file (walks the blocks; 0 when the file is not a GIF).
int CountGifFrames(const std::string& path) {
    const std::string d =
        kesto::platform::ReadRegularFileHead(path, 64u << 20, kesto::platform::LinkAtName::kFollow)
            .value_or(std::string());
    // Past the end this reads 0, which also ends a chain of sub-blocks, so a truncated file just
    // ends the walk.
    auto u8 = [&](size_t i) { return i < d.size() ? static_cast<unsigned char>(d[i]) : 0u; };
    if (d.size() < 13 || d.compare(0, 3, "GIF") != 0) return 0;
    size_t pos = 13;
    // Bit 7 of byte 10 says that a colour table follows the 13-byte header, 3 * 2^(n+1) bytes long
    // with n in the low three bits. For 0xF7, n is 7 and the table takes 768 bytes, so the blocks
    // start at 781.
    if (u8(10) & 0x80) pos += 3u * (1u << ((u8(10) & 7) + 1));
    auto skipSubBlocks = [&](size_t p) {
        while (p < d.size() && u8(p) != 0) p += u8(p) + 1;
        return p + 1;
    };
    int frames = 0;
    while (pos < d.size()) {
        unsigned char b = u8(pos);
        if (b == 0x3B) break;
        if (b == 0x21) {
            pos = skipSubBlocks(pos + 2);
        } else if (b == 0x2C) {
            if (pos + 10 > d.size()) break;
            unsigned char packed = u8(pos + 9);
            pos += 10;
            if (packed & 0x80) pos += 3u * (1u << ((packed & 7) + 1));
            // One byte, the LZW minimum code size, stands between the colour table and the
            // sub-blocks of image data.
            pos = skipSubBlocks(pos + 1);
            ++frames;
        } else {
            break;
        }
    }
    return frames;
}
}  // namespace

// ---------------------------------------------------------------- GIF

CGifAnimUI::CGifAnimUI() = default;
CGifAnimUI::~CGifAnimUI() {
    // The manager's timer refers to this control and must not outlive it.
    if (m_pManager) m_pManager->KillTimer(this, kTimerId);
    for (Frame& f : m_frames) cairo_surface_destroy(f.surface);
}
// The frames are decoded when first needed (played, painted, or sized by them), so the waiting
// animations of pages not yet shown cost nothing at the window's start.
void CGifAnimUI::DoInit() {
    if (m_bIsAutoSize) LoadFrames();
    if (m_bIsAutoPlay && IsVisible()) PlayGif();
}

void CGifAnimUI::SetVisible(bool bVisible) {
    CControlUI::SetVisible(bVisible);
    if (!bVisible) StopGif();
    else if (m_bIsAutoPlay) PlayGif();
}

void CGifAnimUI::SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) {
    std::wstring_view n(pstrName);
    if (n == L"bkimage") SetBkImage(pstrValue);
    else if (n == L"autoplay") SetAutoPlay(ParseBool(pstrValue));
    else if (n == L"autosize") m_bIsAutoSize = ParseBool(pstrValue);
    else if (n == L"loop") SetLoop(ParseBool(pstrValue));
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CGifAnimUI::SetBkImage(LPCTSTR pStrImage) {
    std::wstring v = pStrImage ? pStrImage : L"";
    if (v == m_sGifImage) return;
    // Stopping comes before the list is emptied: it ends the timer and returns the position to 0,
    // which PlayGif later uses unclamped as an index into the new list.
    StopGif();
    for (Frame& f : m_frames) cairo_surface_destroy(f.surface);
    m_frames.clear();
    m_bFramesTried = false;
    m_sGifImage = v;
    if (m_pManager && m_bIsAutoSize) LoadFrames();
    Invalidate();
}

void CGifAnimUI::LoadFrames() {
    if (m_bFramesTried || m_sGifImage.empty()) return;
    // Set before decoding, so a file that fails is not opened again at every paint; SetBkImage
    // clears it.
    m_bFramesTried = true;
    std::string path = CPaintManagerUI::ResolvePath(m_sGifImage.c_str());
    // A looping animation's iterator never reports an end, so the counted images bound the loop.
    // The minimum of 1 lets a still image that is not a GIF load, and 500 limits the memory spent
    // on surfaces.
    const int frameCount = std::max(1, std::min(CountGifFrames(path), 500));
    GError* err = nullptr;
    GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(path.c_str(), &err);
    if (!anim) {
        if (err) g_error_free(err);
        return;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start{0, 0};
    GdkPixbufAnimationIter* it = gdk_pixbuf_animation_get_iter(anim, &start);
    for (int i = 0; i < frameCount; ++i) {
        GdkPixbuf* pb = gdk_pixbuf_animation_iter_get_pixbuf(it);
        if (!pb) break;
        int delay = gdk_pixbuf_animation_iter_get_delay_time(it);
        cairo_surface_t* s = CRenderEngine::SurfaceFromPixbuf(pb);
        if (!s) break;  // a frame cairo cannot hold
        int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
        m_frames.push_back(Frame{s, delay > 0 ? delay : 100});
        m_szImage = SIZE{w, h};
        if (delay < 0) break;  // a still image
        // The clock is simulated: it starts at 0 and moves by each frame's delay, so decoding
        // waits for nothing. With tv_usec at 700000, a delay of 400 ms gives 1100000, carried over
        // as 1 s and 100000 us.
        start.tv_usec += static_cast<long>(delay) * 1000;
        start.tv_sec += start.tv_usec / 1000000;
        start.tv_usec %= 1000000;
        gdk_pixbuf_animation_iter_advance(it, &start);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(it);
    g_object_unref(anim);
    if (m_bIsAutoSize && !m_frames.empty()) {
        SetFixedWidth(m_szImage.cx);
        SetFixedHeight(m_szImage.cy);
    }
}

void CGifAnimUI::PlayGif() {
    if (m_bIsPlaying || !m_pManager) return;
    LoadFrames();
    // A still image or a failed load needs no timer, and IsPlaying() stays false.
    if (m_frames.size() <= 1) return;
    m_bIsPlaying = true;
    m_pManager->SetTimer(this, kTimerId, m_frames[m_nFramePosition].delayMs);
}

// Keeps the position, so PlayGif resumes at the same frame with its full delay; StopGif goes back
// to the first.
void CGifAnimUI::PauseGif() {
    if (!m_bIsPlaying) return;
    m_bIsPlaying = false;
    if (m_pManager) m_pManager->KillTimer(this, kTimerId);
}

void CGifAnimUI::StopGif() {
    PauseGif();
    m_nFramePosition = 0;
    Invalidate();
}

void CGifAnimUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kTimerId) {
        if (m_frames.empty()) return;
        int next = m_nFramePosition + 1;
        if (next >= static_cast<int>(m_frames.size())) {
            // Without looping the last frame stays shown, and playing has already ended when the
            // notification goes out.
            if (!m_bLoop) {
                PauseGif();
                Invalidate();
                if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_GIFBUTTON, 1, 0);
                return;
            }
            next = 0;
        }
        m_nFramePosition = next;
        if (m_pManager) m_pManager->SetTimer(this, kTimerId, m_frames[m_nFramePosition].delayMs);
        Invalidate();
        return;
    }
    CControlUI::DoEvent(event);
}

void CGifAnimUI::DoPaint(HDC hDC, const RECT& rcPaint) {
    if (!IntersectRect(&m_rcPaint, &rcPaint, &m_rcItem)) return;
    CControlUI::DoPaint(hDC, rcPaint);
    LoadFrames();
    if (m_frames.empty()) return;
    const Frame& f = m_frames[std::min<size_t>(m_nFramePosition, m_frames.size() - 1)];
    CRenderEngine::DrawImage(hDC, f.surface, m_rcItem, m_rcPaint, RECT{0, 0, m_szImage.cx, m_szImage.cy}, RECT{}, true);
}

}  // namespace DuiLib
