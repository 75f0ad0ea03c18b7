/*
 * Registers the list and grid controls from a table that pairs a skin tag with a creator function;
 * MultiSelectListUI and GridLayoutUI stand under two tags each, so either spelling builds the same
 * class.
 */
#include "shell/controls/grid_layout.h"
#include "shell/controls/multi_check_box.h"
#include "shell/controls/multi_select_list.h"
#include "shell/controls/shell_controls.h"

#include <map>
#include <string>
#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

namespace {

using Factory = CControlUI* (*)();

template <typename Control>
CControlUI* Make() {
    return new Control();
}

const std::map<std::wstring_view, Factory>& ListTags() {
    static const std::map<std::wstring_view, Factory> tags = {
        {L"MultiSelectListUI", &Make<MultiSelectListUI>},
        {L"CommonCIList", &Make<MultiSelectListUI>},
        {L"MultiCheckBox", &Make<CMultiCheckBoxUI>},
        {L"Grid", &Make<GridLayoutUI>},
        {L"GridLayoutUI", &Make<GridLayoutUI>},
    };
    return tags;
}

}  // namespace

void RegisterShellListControls() {
    // A wstring_view does not promise a terminating null, hence the copy that supplies c_str().
    for (const auto& [tag, factory] : ListTags()) CControlFactory::Instance().Register(std::wstring(tag).c_str(), factory);
}

}  // namespace kesto::shell
