#pragma once
// The hot, pushed, captured, focused, selected and disabled state of a control that reacts to the
// mouse like a button (buttons, combos, header items, sliders, list rows, menu entries), the steps
// that change it, and the image that state shows.

#include "platform/ui/ui_control.h"

#include <initializer_list>
#include <utility>

namespace DuiLib {

class CControlStateUI {
public:
    explicit CControlStateUI(CControlUI& owner) : m_owner(owner) {}
    CControlStateUI(const CControlStateUI&) = delete;
    CControlStateUI& operator=(const CControlStateUI&) = delete;

    // The UISTATE_* bits.
    operator UINT() const { return m_bits; }
    bool Has(UINT bits) const { return (m_bits & bits) != 0; }

    // Sets or clears bits; the owner repaints when that changed something.
    void Set(UINT bits, bool on = true);
    // Forgets every bit but `keep` (a disabled control is neither hot nor pushed).
    void Reset(UINT keep = 0) { m_bits &= keep; }
    // Takes the focused and disabled bits from the owner, without repainting (painting calls it).
    void Sync();

    // Mouse enter and leave make an enabled owner hot and not hot; true for those two events.
    bool TrackHover(const TEventUI& event);
    // A press on an enabled owner sets `bits`; false when the owner is disabled.
    bool Press(UINT bits = UISTATE_PUSHED | UISTATE_CAPTURED);
    // While captured, the owner shows pushed only with the mouse inside it; false when not captured.
    bool Drag(bool inside);
    // The button came up: clears `bits` and answers whether any of them was set (the press counts).
    bool Release(UINT bits = UISTATE_PUSHED | UISTATE_CAPTURED);

    // The state-image chain: the image of the first state in `chain` whose bit is set and whose
    // image is not empty; `normal` when there is none.
    CDuiString& Image(std::initializer_list<std::pair<UINT, CDuiString*>> chain, CDuiString& normal) const;

private:
    CControlUI& m_owner;
    UINT m_bits = 0;
};

}  // namespace DuiLib
