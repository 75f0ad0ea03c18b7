/*
 * Turns wheel notches into a timed, slowing scroll. Notch sets m_speed, m_total and m_remaining
 * and starts the owner's timer; Tick uses up one step at a time and moves the view, until Stop
 * clears all three and kills the timer.
 */
#include "shell/controls/smooth_wheel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace kesto::shell {

using namespace DuiLib;

double Square(double x) { return x * x; }

bool SmoothWheel::DoEvent(CControlUI& owner, CContainerUI& view, const TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL) {
        Notch(owner, event.wParam);
        return true;
    }
    if (event.Type == UIEVENT_TIMER && event.wParam == m_timerId) {
        Tick(owner, view);
        return true;
    }
    return false;
}

int SmoothWheel::Step(unsigned remaining) const {
    if (m_total == 0) return 0;
    // With speed 24 and 8 steps, the first tick has 7 left and moves 49/64 * 24 = 18 pixels,
    // truncated.
    return static_cast<int>(Square(static_cast<double>(remaining) / static_cast<double>(m_total)) * m_speed);
}

void SmoothWheel::Notch(CControlUI& owner, WPARAM wParam) {
    const int leftover = Step(m_remaining);
    switch (LOWORD(wParam)) {
    // The sign of the old speed picks the push: with 18 left over from an upward run, a downward
    // list notch gives 18 - 32 = -14.
    case 0: m_speed = leftover + (m_speed < 0 ? m_tuning.reversalNotch : m_tuning.notch); break;
    case 1: m_speed = leftover - (m_speed > 0 ? m_tuning.reversalNotch : m_tuning.notch); break;
    default: break;
    }
    m_speed = std::clamp(m_speed, -m_tuning.maxSpeed, m_tuning.maxSpeed);
    m_total = m_remaining =
        m_tuning.stepsPerRoot * static_cast<unsigned>(std::sqrt(static_cast<double>(std::abs(m_speed))));
    if (CPaintManagerUI* pm = owner.GetManager()) pm->SetTimer(&owner, m_timerId, m_periodMs);
}

void SmoothWheel::Tick(CControlUI& owner, CContainerUI& view) {
    if (m_remaining > 0) {
        --m_remaining;
        const SIZE pos = view.GetScrollPos();
        const int delta = Step(m_remaining);
        // A step of 0 pixels fails both tests, so the run may stop before the steps run out.
        const bool canMove = (delta > 0 && pos.cy != 0) || (delta < 0 && pos.cy != view.GetScrollRange().cy);
        if (canMove) {
            view.SetScrollPos(SIZE{pos.cx, pos.cy - delta});
            return;
        }
    }
    Stop(owner);
}

void SmoothWheel::Stop(CControlUI& owner) {
    m_speed = 0;
    m_total = m_remaining = 0;
    if (CPaintManagerUI* pm = owner.GetManager()) pm->KillTimer(&owner, m_timerId);
}

}  // namespace kesto::shell
