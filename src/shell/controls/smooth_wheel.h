#pragma once
// Eased wheel scrolling shared by the program's lists, grids and side-bars: a wheel notch gives
// the view a speed (pixels per step; positive scrolls up) and a number of steps; each timer tick
// scrolls by the speed scaled by the square of the share of steps left, so the motion starts fast
// and slows down. A notch during a run folds what the run had left into the new speed.

#include "platform/ui/UIlib.h"

namespace kesto::shell {

// x raised to the power 2: the easing curve.
double Square(double x);

// How hard one notch pushes and how long the push lasts.
struct WheelTuning {
    int notch;            // speed a notch adds in its own direction
    int reversalNotch;    // speed a notch adds against the running direction
    int maxSpeed;         // the speed is clamped to -maxSpeed ... maxSpeed
    unsigned stepsPerRoot;  // steps = stepsPerRoot * trunc(sqrt(|speed|))
};

// The lists and grids.
inline constexpr WheelTuning kListWheel{24, 32, 50, 2};
// The side-bar tree.
inline constexpr WheelTuning kSideBarWheel{8, 12, 100, 5};

class SmoothWheel {
public:
    // The animation runs on control timer `timerId` of its owner, one step every `periodMs`.
    SmoothWheel(DuiLib::UINT timerId, DuiLib::UINT periodMs, WheelTuning tuning = kListWheel)
        : m_timerId(timerId), m_periodMs(periodMs), m_tuning(tuning) {}

    // Takes the owner's wheel notches and animation ticks, scrolling `view`; false for every other
    // event.
    bool DoEvent(DuiLib::CControlUI& owner, DuiLib::CContainerUI& view, const DuiLib::TEventUI& event);

    // A notch (low word of the event's wParam: 0 up, 1 down) sets the speed and the steps and
    // (re)starts the timer.
    void Notch(DuiLib::CControlUI& owner, DuiLib::WPARAM wParam);
    // One step: scrolls `view`; ends the animation when no step is left, the step is 0 pixels or
    // the view is at the edge it scrolls towards.
    void Tick(DuiLib::CControlUI& owner, DuiLib::CContainerUI& view);

    int Speed() const { return m_speed; }
    unsigned TotalSteps() const { return m_total; }
    unsigned RemainingSteps() const { return m_remaining; }

private:
    // The pixels of one step with `remaining` steps left.
    int Step(unsigned remaining) const;
    void Stop(DuiLib::CControlUI& owner);

    DuiLib::UINT m_timerId;
    DuiLib::UINT m_periodMs;
    WheelTuning m_tuning;
    int m_speed = 0;
    unsigned m_total = 0;
    unsigned m_remaining = 0;
};

}  // namespace kesto::shell
