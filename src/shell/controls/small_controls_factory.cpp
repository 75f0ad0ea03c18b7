/*
 * Enters the small controls in the singleton control factory: the hot layouts and button, the wrap
 * button and label, GdiplusControl and the status text.
 */
#include "shell/controls/gdiplus_control.h"
#include "shell/controls/hot_button.h"
#include "shell/controls/hot_layout.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/status_text.h"
#include "shell/controls/wrap_button.h"
#include "shell/controls/wrap_label.h"

namespace kesto::shell {

void RegisterSmallShellControls() {
    DuiLib::CControlFactory& factory = DuiLib::CControlFactory::Instance();
    factory.Register<CHotHorizontalLayoutUI>(L"HotHorizontalLayout");
    factory.Register<CHotVerticalLayoutUI>(L"HotVerticalLayout");
    factory.Register<HotButton>(L"HotButton");
    factory.Register<WrapButton>(L"WrapButton");
    factory.Register<WrapLabel>(L"WrapLabel");
    factory.Register<GdiplusControlUI>(L"GdiplusControl");
    // This class declares no class name of its own, so the tag is what sets it apart from a plain
    // text in a skin.
    factory.Register<CStatusTextUI>(L"StatusText");
}

}  // namespace kesto::shell
