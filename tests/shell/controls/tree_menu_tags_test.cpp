// The kit's control registry builds the side-bar and group-menu tags once the shell registered them,
// and the group picker's skin holds the menu its creator looks for.

#include "controls_test_support.h"
#include "platform/ui/ui_factory.h"
#include "shell/controls/group_menu_element.h"
#include "shell/controls/group_menu_ui.h"
#include "shell/controls/shell_controls.h"
#include "shell/controls/sider_bar_list.h"
#include "support/skin_contract.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

using namespace DuiLib;

namespace {

TEST(TreeMenuTags, TheKitsRegistryServesTheTags) {
    kesto::shell::RegisterShellControls();
    struct Case {
        const wchar_t* tag;
        const wchar_t* className;
    };
    for (const Case& c : {Case{L"SiderBarList", kesto::shell::SiderBarList::kClassName},
                          Case{L"GroupMenu", CGroupMenuUI::kClassName},
                          Case{L"GroupMenuElement", CGroupMenuElementUI::kClassName}}) {
        std::unique_ptr<CControlUI> control(CControlFactory::Instance().Create(c.tag));
        ASSERT_NE(control, nullptr) << WideToUtf8(c.tag);
        EXPECT_STREQ(control->GetClass(), c.className);
    }
    std::unique_ptr<CControlUI> list(CControlFactory::Instance().Create(L"SiderBarList"));
    EXPECT_NE(ControlAs<kesto::shell::SiderBarList>(list.get(), L"sidebar"), nullptr);
    EXPECT_NE(list->GetInterface(L"List"), nullptr);  // still a list for the kit
}

TEST(SkinContracts, NewContactDialogGroupMenu) {
    kesto::test::UseProgramSkins();
    kesto::test::SkinContract skin(L"NewContactDialog_group_menu.xml");
    ASSERT_TRUE(skin.Built());
    EXPECT_THAT(skin.Check({{L"group_menu", CGroupMenuUI::kInterfaceName}}), testing::IsEmpty());
}

}  // namespace
