#pragma once
// The control factory: which control a skin tag builds. The kit registers its own tags; the shell
// and the pages register theirs at start-up (on the UI thread, before their windows are built), so
// a window builds a page's controls without knowing the page.

#include "platform/ui/ui_control.h"

#include <functional>
#include <map>
#include <string>

namespace DuiLib {

class CControlFactory {
public:
    using Factory = std::function<CControlUI*()>;

    // The one registry of the program, holding the kit's tags from the start.
    static CControlFactory& Instance();

    // Registers (or replaces) the factory of a tag; tags are matched exactly.
    void Register(LPCTSTR tag, Factory factory);
    template <typename Control>
    void Register(LPCTSTR tag) {
        Register(tag, [] () -> CControlUI* { return new Control(); });
    }
    bool Unregister(LPCTSTR tag);
    bool IsRegistered(LPCTSTR tag) const;

    // A new control for the tag (the caller owns it); null for a tag nobody registered.
    CControlUI* Create(LPCTSTR tag) const;

private:
    CControlFactory();
    void RegisterKitControls();

    std::map<std::wstring, Factory, std::less<>> m_factories;
};

}  // namespace DuiLib
