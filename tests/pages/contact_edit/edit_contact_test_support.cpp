// The contact editor tests' fixture.
#include "edit_contact_test_support.h"

#include "connection/adb/adb_device.h"
#include "foundation/json/reader.h"
#include "phonedata/cache/device_database.h"
#include "platform/ui/ui_test_support.h"
#include "shell/controls/shell_controls.h"

#include <sstream>

namespace kesto::test {

using namespace DuiLib;

// Builds and takes down the chain the editor tests run on: a simulated phone answering the link's
// server, a contacts manager over that link, and the editor over the manager. Controls and backend
// are set before a window is made, and the device is named and connected before the manager is
// created. The manager reports to the recorded page, while posted window messages go through the
// poster. OpenEditor keeps the window handle, and the lookup and click helpers act on that window.
void EditContactTest::SetUp() {
    kesto::shell::RegisterShellControls();
    if (Headless()) {
        UseHeadlessBackend();
        CPaintManagerUI::SetInstancePath(Utf8ToWide(StagedProgramDir().string()).c_str());
    }
    kesto::phonedata::ReleaseDatabase();
    kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(kSerial, L"phone");
    LinkTest::SetUp();
    server->SetRequestHook(phone.Hook());
    ASSERT_TRUE(ConnectAll());
    contacts = std::make_unique<kesto::phonedata::ContactsManager>(*manager);
    contacts->SetMessageHandler(&page);
    kesto::shell::SetWindowPoster(&poster);
}

void EditContactTest::TearDown() {
    // The editor was given a plain pointer to the manager, so it is closed before the manager is
    // reset.
    if (EditorOpen()) SendMessage(window_, WM_CLOSE, 0, 0);
    Pump();
    kesto::shell::SetWindowPoster(nullptr);
    contacts.reset();
    LinkTest::TearDown();
    kesto::phonedata::ReleaseDatabase();
    kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
}

kesto::pages::EditContactDialog* EditContactTest::OpenEditor(int mode, int32_t contactId, int32_t startGroup) {
    auto* dialog = new kesto::pages::EditContactDialog(0, mode, contacts.get());
    if (contactId >= 0) dialog->SetContactId(contactId);
    if (startGroup >= 0) dialog->StartInGroup(startGroup);
    dialog->Show();
    // The dialog deletes itself on closing, so the handle, not the pointer, is used to ask whether
    // it is still there.
    window_ = dialog->GetHWND();
    if (IsWindow(window_)) dialog->GetPaintManager()->LayoutIfNeeded();
    Pump();
    return IsWindow(window_) ? dialog : nullptr;
}

CControlUI* EditContactTest::Control(const wchar_t* name) const {
    CWindowWnd* wnd = CWindowWnd::FromHandle(window_);
    return wnd ? wnd->GetPaintManager()->FindControl(name) : nullptr;
}

void EditContactTest::Click(CControlUI* control) const {
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(control, nullptr);
    CWindowWnd::FromHandle(window_)->GetPaintManager()->LayoutIfNeeded();
    kesto::test::Click(window_, Center(control));
    Pump();
}

json::Object EditContactTest::LastSave() const {
    const auto saves = phone.Traffic().saves;
    json::Object o;
    if (saves.empty()) return o;
    std::istringstream in(saves.back());
    json::Reader::ReadObject(o, in);
    return o;
}

}  // namespace kesto::test
