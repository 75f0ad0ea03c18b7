#pragma once
// The GIF animation control.

#include "platform/ui/ui_control.h"
#include "platform/ui/ui_render.h"

#include <vector>

namespace DuiLib {

// A GIF played frame by frame on a control timer; sends "gifbtn_event" with wParam 1 when a
// non-looping animation reaches its end.
class CGifAnimUI : public CControlUI {
public:
    CGifAnimUI();
    ~CGifAnimUI() override;
    DUI_DECLARE_CONTROL(CGifAnimUI, CControlUI, L"GifAnimUI", L"GifAnim")
    void DoInit() override;
    void SetVisible(bool bVisible = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void SetBkImage(LPCTSTR pStrImage);
    void SetAutoPlay(bool bIsAuto = true) { m_bIsAutoPlay = bIsAuto; }
    bool IsAutoPlay() const { return m_bIsAutoPlay; }
    void SetLoop(bool bLoop) { m_bLoop = bLoop; }
    void PlayGif();
    void PauseGif();
    void StopGif();
    bool IsPlaying() const { return m_bIsPlaying; }
    // The frames decoded so far: none until the animation is first played, painted or sized by them.
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    int GetCurrentFrame() const { return m_nFramePosition; }
    void DoEvent(TEventUI& event) override;
    void DoPaint(HDC hDC, const RECT& rcPaint) override;

protected:
    enum { kTimerId = 0x4747 };
    void LoadFrames();
    struct Frame {
        cairo_surface_t* surface;
        int delayMs;
    };
    std::vector<Frame> m_frames;
    CDuiString m_sGifImage;
    int m_nFramePosition = 0;
    bool m_bIsAutoPlay = true;
    bool m_bIsAutoSize = false;
    bool m_bIsPlaying = false;
    bool m_bLoop = true;
    bool m_bFramesTried = false;  // the file was decoded (or found undecodable) since it was set
    SIZE m_szImage;
};

}  // namespace DuiLib
