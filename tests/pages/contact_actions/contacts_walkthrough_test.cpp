// A user manages contacts in the program on the simulated phone (scripts/start.sh --demo through
// the program harness), with real pointer and key events: a new contact with a name, a second
// number, a group picked in the group menu and a photo cropped from a JPEG chosen in the file
// dialog, then the same contact renamed
// in the editor opened from the detail panel, then deleted from the tool bar. The simulated phone's journal shows what it stored and deleted; the
// screenshots show the editor, the crop dialog and the page.
#include "../contact_crop/crop_test_support.h"
#include "foundation/json/reader.h"
#include "foundation/text/base64.h"
#include "program_walk.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Where the user clicks, relative to a window's top-left corner (measured on the skins).
struct Spot {
    int x, y;
};
constexpr int kContactsOption = 6;         // the main window's side bar: 联系人
constexpr Spot kNewButton{160, 117};      // the contacts tool bar (the logo reaches 22 above the frame)
constexpr Spot kDeleteButton{225, 117};
constexpr Spot kFirstRowName{267, 266};   // the list's first contact
constexpr Spot kPanelEdit{916, 272};      // the detail panel's edit button
// The dialogs' windows have a 16-pixel shadow margin around what they draw.
constexpr Spot kNameEdit{328, 82};        // the contact editor
constexpr Spot kPhotoButton{76, 104};
constexpr Spot kPrimaryNumber{348, 185};
constexpr Spot kAddNumber{490, 185};
constexpr Spot kSecondNumber{348, 225};
constexpr Spot kGroupButton{228, 125};
constexpr Spot kSecondGroup{40, 40};      // the group menu's second entry (25 high, below a 3-pixel inset)
constexpr Spot kSaveButton{218, 575};
constexpr Spot kUploadButton{83, 407};    // the crop dialog
constexpr Spot kCropOk{345, 407};
constexpr Spot kPopupYes{154, 168};       // the question box

// The list's first row, watched for the new contact and its new name.
constexpr int kFirstRowTop = 252, kFirstRowHeight = 28, kListLeft = 150, kListWidth = 400;

// Every step waits for the state it acts on: the window mapped and drawn, the place clicked
// holding still, the contacts page chosen, a dialog's window shown; never a fixed sleep.
class ContactsWalkthrough : public ::testing::Test {
protected:
    // Starts the demo with the phone's journal and opens the contacts page once the sync ended.
    void StartDemo() {
        ASSERT_TRUE(walk_.StartDemo({"KESTO_PHONESIM_JOURNAL=" + journal_.string()})) << walk_.harness().Output();
        ASSERT_TRUE(walk_.WaitForLog("the contacts sync ended: 150 contacts cached", 90s)) << walk_.harness().Output();
        OpenContactsPage();
    }
    bool ContactsPageChosen() { return walk_.OptionChosen(kContactsOption); }
    // Chooses the contacts page until it shows chosen (the program returns to its home page when
    // the phone's connection reaches the window after the sync), then waits until it holds still.
    void OpenContactsPage() {
        ASSERT_TRUE(walk_.ClickUntil(kOptionX, OptionY(kContactsOption), [&] { return ContactsPageChosen(); }))
            << "the contacts page was never chosen";
        walk_.Settle(118, 97, 844, 509);
    }
    // A click on the contacts page: the page is chosen again first should it have gone.
    void ClickOnPage(Spot spot) {
        if (!ContactsPageChosen()) OpenContactsPage();
        walk_.Click(spot.x, spot.y);
    }
    ScreenPart FirstRow() { return walk_.Grab(kListLeft, kFirstRowTop, kListWidth, kFirstRowHeight); }
    X11Window WaitForWindow(const std::string& windowClass) {
        X11Window window = walk_.WaitForWindow(windowClass, 30s);
        if (window.id == 0) {
            walk_.Keep("contacts_walkthrough_missing.png");
            ADD_FAILURE() << "no window " << windowClass << "\n" << ReadFile(walk_.harness().programDir() / "kesto.log");
            return window;
        }
        walk_.Settle(window);
        return window;
    }
    void ClickIn(const X11Window& window, Spot spot) { walk_.ClickIn(window, spot.x, spot.y); }
    void Type(const std::string& text) { walk_.Type(text); }
    // The journal's lines that start with `kind` ("saved " or "deleted "), without it.
    std::vector<std::string> Journal(const std::string& kind) const { return JournalLines(journal_, kind); }
    bool WaitForJournal(const std::string& kind, size_t count) const {
        return WaitUntil([&] { return Journal(kind).size() >= count; }, 30s, 100ms);
    }

    void PickSecondGroup(const X11Window& editor);
    void ChooseAndCropPhoto(const X11Window& editor);
    void DragCropCorner(const X11Window& crop);

    TempDir work_{"contacts-walkthrough"};
    std::filesystem::path journal_ = work_.path() / "phone-journal.txt";
    ProgramWalk walk_;
};

// The group button opens the menu of the phone's groups (家人, 朋友, 同事) with the keyboard's
// focus; its second entry is checked, and Escape closes the menu, the check kept.
void ContactsWalkthrough::PickSecondGroup(const X11Window& editor) {
    ClickIn(editor, kGroupButton);
    const X11Window menu = WaitForWindow("GroupMenuWnd");
    ClickIn(menu, kSecondGroup);
    walk_.Settle(menu);
    walk_.Keep("contacts_walkthrough_groups.png");
    walk_.Key("Escape");
    EXPECT_TRUE(walk_.WaitForNoWindow("GroupMenuWnd")) << "the group menu stayed open";
}

// The photo button, the picture chosen by its path in the file dialog, the crop frame's corner
// dragged, and OK.
void ContactsWalkthrough::ChooseAndCropPhoto(const X11Window& editor) {
    const std::filesystem::path picture = work_.path() / "portrait.jpg";
    WritePatternPicture(picture, 400, 300, "jpeg");
    ClickIn(editor, kPhotoButton);
    const X11Window crop = WaitForWindow("ContactPhotoEditDialog");
    const ScreenPart empty = walk_.Settle(crop);
    ClickIn(crop, kUploadButton);
    // The desktop's file dialog comes up over the crop dialog.
    const unsigned long dialog = walk_.WaitForTopWindowOtherThan(crop.id);
    ASSERT_NE(dialog, 0u) << "no file dialog";
    walk_.SettleWindow(dialog);
    walk_.Key("ctrl+l");
    Type(picture.string());
    walk_.SettleWindow(dialog);  // the typed path completed in the location bar
    walk_.Key("Return");
    ASSERT_TRUE(walk_.WaitUntilNotOnTop(dialog)) << "the file dialog stayed";
    // The picture shows in the crop dialog.
    walk_.WaitForChange(empty);
    DragCropCorner(crop);
    walk_.Keep("contacts_walkthrough_crop.png");
    ClickIn(crop, kCropOk);
    EXPECT_TRUE(walk_.WaitForNoWindow("ContactPhotoEditDialog"));
}

// The frame starts as the centred 100 x 100 square of the 300 x 300 edit area at (23, 54): its
// bottom-right handle is pulled 40 right and 25 down, in small steps as a hand moves.
void ContactsWalkthrough::DragCropCorner(const X11Window& crop) {
    const X11Window now = walk_.harness().display().Current(crop.id).value_or(crop);
    const int x = now.x + 16 + 23 + 200, y = now.y + 16 + 54 + 200;
    walk_.WaitUntilReady(crop.id, x - now.x, y - now.y);
    RunXdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        RunXdotool({"mousemove", std::to_string(x + 8 * step), std::to_string(y + 5 * step), "sleep", "0.05"});
    RunXdotool({"mouseup", "1"});
    walk_.Settle(crop);
}

json::Object Parse(const std::string& text) {
    json::Object o;
    std::istringstream in(text);
    json::Reader::ReadObject(o, in);
    return o;
}

std::string PhotoBytes(json::Object& contact) {
    if (contact.Find("photo") == contact.End()) return {};
    const std::string base64 = contact["photo"].AsObject()["data"].AsString().Value();
    std::string bytes(base64.size(), '\0');
    size_t size = bytes.size();
    if (!kesto::Base64Decode(base64, bytes.data(), size)) return {};
    return bytes.substr(0, size);
}

TEST_F(ContactsWalkthrough, ANewContactIsCreatedEditedAndDeletedOnThePhone) {
    StartDemo();
    const ScreenPart firstRow = FirstRow();  // before the new contact, with no dialog over it
    ClickOnPage(kNewButton);
    X11Window editor = WaitForWindow("EditContactDialog");
    ClickIn(editor, kNameEdit);
    Type("Aaron Walker");
    ClickIn(editor, kPrimaryNumber);
    Type("13912345678");
    ClickIn(editor, kAddNumber);
    ClickIn(editor, kSecondNumber);
    Type("02087654321");
    PickSecondGroup(editor);
    ChooseAndCropPhoto(editor);
    walk_.Settle(editor);
    walk_.Keep("contacts_walkthrough_editor.png");
    ClickIn(editor, kSaveButton);

    ASSERT_TRUE(WaitForJournal("saved ", 1)) << walk_.harness().Output();
    json::Object saved = Parse(Journal("saved ").front());
    EXPECT_EQ(saved["basic"].AsObject()["lastName"].AsString().Value(), "Aaron Walker");
    EXPECT_EQ(saved["phonedata"].AsArray().Size(), 2u);
    json::Array& groups = saved["groupdata"].AsArray();
    ASSERT_EQ(groups.Size(), 1u);
    EXPECT_EQ(groups.Begin()->AsObject()["data"].AsString().Value(), "朋友");
    const std::string photo = PhotoBytes(saved);
    ASSERT_EQ(photo.size(), 30054u);
    EXPECT_EQ(photo.substr(0, 2), "BM");
    const double id = saved["index"].AsObject()["id"].AsNumber().Value();

    // The new contact sorts first: once the list shows it, the user selects it, edits its name in
    // the detail panel's editor, and saves.
    ASSERT_TRUE(walk_.WaitForNoWindow("EditContactDialog"));
    EXPECT_GT(walk_.WaitForChange(firstRow).Differing(firstRow), 0) << "the new contact did not come first";
    const ScreenPart panel = walk_.Grab(712, 97, 250, 509);
    ClickOnPage(kFirstRowName);
    walk_.WaitForChange(panel);  // the detail panel slides in
    walk_.Keep("contacts_walkthrough_listed.png");
    const ScreenPart listed = FirstRow();  // the new contact, chosen
    ClickOnPage(kPanelEdit);
    editor = WaitForWindow("EditContactDialog");
    ClickIn(editor, kNameEdit);
    walk_.Key("End");
    Type("son");
    ClickIn(editor, kSaveButton);
    ASSERT_TRUE(WaitForJournal("saved ", 2)) << walk_.harness().Output();
    json::Object edited = Parse(Journal("saved ").back());
    EXPECT_EQ(edited["index"].AsObject()["id"].AsNumber().Value(), id);
    EXPECT_EQ(edited["basic"].AsObject()["lastName"].AsString().Value(), "Aaron Walkerson");
    EXPECT_EQ(PhotoBytes(edited), photo);
    EXPECT_EQ(edited["groupdata"].AsArray().Size(), 1u) << "the rename kept the group";

    // Then, once the list shows the new name, selects it again and deletes it from the tool bar,
    // answering yes.
    ASSERT_TRUE(walk_.WaitForNoWindow("EditContactDialog"));
    walk_.WaitForChange(listed);
    ClickOnPage(kFirstRowName);
    ClickOnPage(kDeleteButton);
    ClickIn(WaitForWindow("PopupDialog"), kPopupYes);
    ASSERT_TRUE(WaitForJournal("deleted ", 1)) << walk_.harness().Output();
    EXPECT_EQ(Journal("deleted "), (std::vector<std::string>{std::to_string(static_cast<int>(id))}));
    EXPECT_TRUE(walk_.WaitForNoWindow("PopupDialog"));
    walk_.Settle(118, 97, 844, 509);
    walk_.Keep("contacts_walkthrough_deleted.png");
    walk_.End("contacts_walkthrough.log");
}

}  // namespace
}  // namespace kesto::test
