#include "shell/controls/group_by_date_list.h"
#include "shell/controls/shell_controls.h"

#include <string_view>

namespace kesto::shell {

using namespace DuiLib;

namespace {
constexpr wchar_t kListTag[] = L"GroupByDateListUI";
}  // namespace

CControlUI* CreateShellDateListControl(LPCTSTR tag) {
    if (tag && std::wstring_view(tag) == kListTag) return new GroupByDateListUI();
    return nullptr;
}

void RegisterShellDateListControls() { CControlFactory::Instance().Register<GroupByDateListUI>(kListTag); }

}  // namespace kesto::shell
