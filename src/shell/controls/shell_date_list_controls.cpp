/*
 * Ties one skin tag to GroupByDateListUI in the singleton control factory through the typed
 * Register.
 */
#include "shell/controls/group_by_date_list.h"
#include "shell/controls/shell_controls.h"

namespace kesto::shell {

using namespace DuiLib;

namespace {
constexpr wchar_t kListTag[] = L"GroupByDateListUI";
}  // namespace

void RegisterShellDateListControls() { CControlFactory::Instance().Register<GroupByDateListUI>(kListTag); }

}  // namespace kesto::shell
