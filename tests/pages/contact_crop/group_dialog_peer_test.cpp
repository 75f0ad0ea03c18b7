// The group dialog against the simulated phone: the name reaches the phone's new-group request,
// and the answer reaches the page after the dialog has closed.
#include "pages/contacts/customize_group_dialog.h"

#include "../../connection/link_fixture.h"
#include "connection/adb/adb_device.h"
#include "connection/bus/window_message_ids.h"
#include "phonedata/cache/device_database.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/shell_controls.h"
#include "support/temp_dirs.h"

#include <gtest/gtest.h>

namespace kesto::pages {
namespace {

using namespace DuiLib;

// Joins the real group dialog and contacts manager to a simulated phone over the base fixture's
// link. A name typed into the dialog goes through the manager to the phone, and two recorders keep
// the replies apart: bus gets the dialog's own closing message, page gets the manager's answer.
// The manager is built after the link is connected and is destroyed before the link is taken down.
class GroupDialogPeerTest : public kesto::test::LinkTest {
protected:
    void SetUp() override {
        kesto::shell::RegisterShellControls();
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(kesto::test::StagedProgramDir().string()).c_str());
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(L"GROUP001", L"phone");
        LinkTest::SetUp();
        // Set before connecting, so the simulated phone handles requests from the start of the
        // connection.
        server->SetRequestHook(phone.Hook());
        ASSERT_TRUE(ConnectAll());
        contacts = std::make_unique<kesto::phonedata::ContactsManager>(*manager);
        contacts->SetMessageHandler(&page);
    }
    void TearDown() override {
        kesto::test::Pump();
        // Built on the base fixture's manager, so it must go before the base tears down.
        contacts.reset();
        LinkTest::TearDown();
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }
    // Opens the dialog, types the name and presses OK.
    HWND SubmitName(const std::wstring& name) {
        auto* dialog = new CustomizeGroupDialog(contacts.get());
        const HWND h = dialog->Create(0, L"dialog", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0);
        dialog->GetPaintManager()->LayoutIfNeeded();
        kesto::test::Pump();
        for (wchar_t c : name) InjectInput(h, WM_CHAR, static_cast<WPARAM>(c), 0);
        // Copied before the press, because the dialog and its controls may be gone after the
        // release.
        const RECT r = dialog->GetPaintManager()->FindControl(L"ok_button")->GetPos();
        const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        InjectButtonPress(h, centre, false);
        InjectInput(h, WM_LBUTTONUP, 0, MAKELPARAM(centre.x, centre.y));
        kesto::test::Pump();
        // The handle is returned and not the pointer: a closed dialog has deleted itself, but
        // IsWindow can still be asked about its handle.
        return h;
    }

    kesto::test::TempHome home;
    kesto::phonesim::ContactsPhone phone;
    kesto::test::RecordingBus page;  // the contacts page's messages from the manager
    std::unique_ptr<kesto::phonedata::ContactsManager> contacts;
};

TEST_F(GroupDialogPeerTest, TheNameReachesThePhoneAndTheAnswerComesAfterTheDialogClosed) {
    struct Case {
        bool refuse;
        int32_t code;
    } cases[] = {{false, CONTACT_GROUP_ADDED}, {true, CONTACT_GROUP_FAILED}};
    for (const Case& c : cases) {
        phone.RefuseNewGroups(c.refuse);
        bus.Clear();
        page.Clear();
        const HWND dialog = SubmitName(L"家人 Friends");
        EXPECT_FALSE(IsWindow(dialog));
        EXPECT_EQ(bus.Messages(WM_CONTACTS_EVENT),
                  (std::vector<kesto::test::PostedMessage>{{WM_CONTACTS_EVENT, CONTACT_GROUP_DIALOG_CLOSED, 0}}));
        // The answer comes some time after the dialog has closed, so the page's recorder is waited
        // on until its newest message is one of the two outcomes.
        ASSERT_TRUE(page.WaitFor([&](const std::vector<kesto::test::PostedMessage>& m) {
            return !m.empty() && (m.back().wParam == CONTACT_GROUP_ADDED || m.back().wParam == CONTACT_GROUP_FAILED);
        }));
        // With the workers finished no late answer can arrive, which makes the count of exactly
        // one below meaningful.
        contacts->WaitForGroupWorkers();
        const auto answers = page.Messages(WM_CONTACTS_EVENT);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].wParam, c.code);
        if (c.refuse) {
            EXPECT_EQ(answers[0].lParam, 1);
        }
        // The phone gets the wide text as UTF-8. Its traffic is not cleared between the cases, so
        // the newest entry is this one, and the total afterwards is two: a refused name was sent
        // as well.
        EXPECT_EQ(phone.Traffic().newGroups.back(), "家人 Friends");
    }
    EXPECT_EQ(phone.Traffic().newGroups.size(), 2u);
}

}  // namespace
}  // namespace kesto::pages
