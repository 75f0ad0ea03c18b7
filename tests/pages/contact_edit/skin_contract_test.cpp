// The contact editor's skins keep the contract with the dialog: every control it looks up, a
// "combo", "data" (and "del" in an added row) in every row, "custom" the last label of every
// combo box, and the number labels in the type codes' order.
#include "support/skin_contract.h"

#include "phonedata/contacts/contact.h"
#include "foundation/text/text_convert.h"
#include "shell/controls/shell_controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace kesto::test {
namespace {

using DuiLib::CComboUI;

std::vector<std::wstring> ItemTexts(CComboUI* combo) {
    std::vector<std::wstring> texts;
    for (int i = 0; combo && i < combo->GetCount(); ++i) texts.push_back(std::wstring(combo->GetItemAt(i)->GetText()));
    return texts;
}

std::vector<std::wstring> NumberLabels() {
    std::vector<std::wstring> labels;
    for (int32_t type = 1; type <= 20; ++type) {
        std::string label;
        kesto::phonedata::PhoneTypeToLabel(type, label);
        labels.push_back(kesto::AnsiToUnicode(label));
    }
    // 手机 first: a number without a label of its own (a new contact's, an added row's) reads so.
    std::rotate(labels.begin(), labels.begin() + 1, labels.begin() + 2);
    labels.push_back(L"自定义");
    return labels;
}

// The row's combo box: "custom" last, and for numbers exactly the type labels before it (手机 first).
void CheckCombo(DuiLib::CControlUI* row, bool numbers, const std::string& where) {
    ASSERT_NE(row, nullptr) << where;
    auto* container = static_cast<DuiLib::CContainerUI*>(row->GetInterface(L"Container"));
    ASSERT_NE(container, nullptr) << where;
    auto* combo = DuiLib::ControlAs<CComboUI>(container->FindSubControl(L"combo"), L"combo");
    ASSERT_NE(combo, nullptr) << where;
    ASSERT_GT(combo->GetCount(), 1) << where;
    EXPECT_EQ(std::wstring(combo->GetItemAt(combo->GetCount() - 1)->GetName()), L"custom") << where;
    if (numbers) {
        EXPECT_EQ(ItemTexts(combo), NumberLabels()) << where;
    }
}

class ContactEditSkinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::shell::RegisterShellControls();
        DuiLib::UseHeadlessBackend();
    }
};

TEST_F(ContactEditSkinsTest, TheDialogHasEveryControlItLooksUp) {
    SkinContract skin(L"NewContactDialog.xml");
    ASSERT_TRUE(skin.Built());
    std::vector<SkinContract::Entry> entries{
        {L"title_label", L"Label"},      {L"photo_button", L"Button"}, {L"name_edit", L"Edit"},
        {L"group_button", L"Button"},    {L"note_edit", L"RichEdit"},  {L"scroll_area", L"Container"},
        {L"save_button", L"Button"},     {L"cancel_button", L"Button"}, {L"close_button", L"Button"}};
    for (const wchar_t* kind : {L"number", L"email", L"im", L"address", L"org"}) {
        entries.push_back({std::wstring(L"primary_") + kind, L"Container"});
        entries.push_back({std::wstring(L"add_") + kind + L"_button", L"Button"});
    }
    EXPECT_THAT(skin.Check(entries), testing::IsEmpty());
    for (const wchar_t* kind : {L"number", L"email", L"im", L"address", L"org"}) {
        const std::wstring row = std::wstring(L"primary_") + kind;
        CheckCombo(skin.Find(row), row == L"primary_number", DuiLib::WideToUtf8(row));
    }
    EXPECT_EQ(std::wstring(skin.Find(L"photo_button")->GetBkImage()), L"edit_contact_photo.png");
}

TEST_F(ContactEditSkinsTest, EveryRowLayoutHasItsLabelValueAndRemoveButton) {
    for (const wchar_t* file : {L"ContactNumberEditItemLayout.xml", L"ContactEmailEditItemLayout.xml",
                                L"ContactImEditItemLayout.xml", L"ContactAddressEditItemLayout.xml",
                                L"ContactOrgEditItemLayout.xml"}) {
        SkinContract skin(file);
        ASSERT_TRUE(skin.Built()) << DuiLib::WideToUtf8(file);
        EXPECT_THAT(skin.Check({{L"combo", L"Combo"}, {L"data", L"Edit"}, {L"del", L"Button"}}), testing::IsEmpty())
            << DuiLib::WideToUtf8(file);
        CheckCombo(skin.Find(L"combo")->GetParent(), file == std::wstring(L"ContactNumberEditItemLayout.xml"),
                   DuiLib::WideToUtf8(file));
    }
}

}  // namespace
}  // namespace kesto::test
