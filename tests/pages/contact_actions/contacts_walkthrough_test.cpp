// A user manages contacts in the program on the simulated phone (scripts/start.sh --demo through
// the program harness), with real pointer and key events: a new contact with a name, a second
// number, a group picked in the group menu and a photo cropped from a JPEG chosen in the file
// dialog, then the same contact renamed
// in the editor opened from the detail panel, then deleted from the tool bar. The simulated phone's journal shows what it stored and deleted; the
// screenshots show the editor, the crop dialog and the page.
#include "../contact_crop/crop_test_support.h"
#include "foundation/json/reader.h"
#include "foundation/text/base64.h"
#include "support/program_harness.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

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
constexpr Spot kContactsEntry{58, 364};   // the main window's side bar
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

class ContactsWalkthrough : public ::testing::Test {
protected:
    // Starts the demo with the phone's journal and opens the contacts page once the sync ended.
    void StartDemo() {
        ASSERT_TRUE(harness_.ok()) << "no private X display";
        ASSERT_TRUE(harness_.StartCommand({KESTO_START_SCRIPT, "--demo"},
                                          {"KESTO_BUILD_DIR=" KESTO_BUILD_DIR, "KESTO_PROGRAM_DIR=" + harness_.programDir().string(),
                                           "KESTO_PHONESIM_JOURNAL=" + journal_.string()}));
        const std::vector<X11Window> windows = harness_.display().WaitForWindows("KestoPhoneHelperWnd", 60s);
        ASSERT_EQ(windows.size(), 1u) << harness_.Output();
        main_ = windows.front();
        ASSERT_TRUE(WaitForLog("the contacts sync ended: 150 contacts cached", 90s)) << harness_.Output();
        ClickIn(Main(), kContactsEntry);
        std::this_thread::sleep_for(1500ms);
    }
    // The main window where it is now (it may have moved since it was first mapped).
    X11Window Main() {
        const std::vector<X11Window> windows = harness_.display().Windows("KestoPhoneHelperWnd");
        return windows.empty() ? main_ : windows.front();
    }
    bool WaitForLog(const std::string& line, std::chrono::milliseconds limit) {
        return WaitUntil(
            [&] { return harness_.RunLog().find(line) != std::string::npos; },
            limit, 200ms);
    }
    X11Window WaitForWindow(const std::string& windowClass) {
        const std::vector<X11Window> windows = harness_.display().WaitForWindows(windowClass, 10s);
        if (windows.empty()) {
            harness_.SaveScreenshot("contacts_walkthrough_missing.png");
            ADD_FAILURE() << "no window " << windowClass << "\n" << ReadFile(harness_.programDir() / "kesto.log");
        }
        std::this_thread::sleep_for(500ms);
        return windows.empty() ? X11Window{} : windows.front();
    }
    static void ClickIn(const X11Window& window, Spot spot) {
        RunXdotool({"mousemove", std::to_string(window.x + spot.x), std::to_string(window.y + spot.y), "sleep", "0.15",
                    "mousedown", "1", "sleep", "0.05", "mouseup", "1"});
        std::this_thread::sleep_for(400ms);
    }
    static void Type(const std::string& text) {
        RunXdotool({"type", "--delay", "40", text});
        std::this_thread::sleep_for(300ms);
    }
    // The journal's lines that start with `kind` ("saved " or "deleted "), without it.
    std::vector<std::string> Journal(const std::string& kind) const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(journal_));
        for (std::string line; std::getline(in, line);)
            if (line.rfind(kind, 0) == 0) lines.push_back(line.substr(kind.size()));
        return lines;
    }
    bool WaitForJournal(const std::string& kind, size_t count) const {
        return WaitUntil([&] { return Journal(kind).size() >= count; }, 10s, 100ms);
    }

    void PickSecondGroup(const X11Window& editor);
    void ChooseAndCropPhoto(const X11Window& editor);
    void DragCropCorner(const X11Window& crop);

    TempDir work_{"contacts-walkthrough"};
    std::filesystem::path journal_ = work_.path() / "phone-journal.txt";
    ProgramHarness harness_;
    X11Window main_;
};

// The group button opens the menu of the phone's groups (家人, 朋友, 同事) with the keyboard's
// focus; its second entry is checked, and Escape closes the menu, the check kept.
void ContactsWalkthrough::PickSecondGroup(const X11Window& editor) {
    ClickIn(editor, kGroupButton);
    ClickIn(WaitForWindow("GroupMenuWnd"), kSecondGroup);
    harness_.SaveScreenshot("contacts_walkthrough_groups.png");
    RunXdotool({"key", "Escape"});
    WaitUntil([&] { return harness_.display().Windows("GroupMenuWnd").empty(); }, 5s, 100ms);
    EXPECT_TRUE(harness_.display().Windows("GroupMenuWnd").empty()) << "the group menu stayed open";
}

// The photo button, the picture chosen by its path in the file dialog, the crop frame's corner
// dragged, and OK.
void ContactsWalkthrough::ChooseAndCropPhoto(const X11Window& editor) {
    const std::filesystem::path picture = work_.path() / "portrait.jpg";
    WritePatternPicture(picture, 400, 300, "jpeg");
    ClickIn(editor, kPhotoButton);
    const X11Window crop = WaitForWindow("ContactPhotoEditDialog");
    ClickIn(crop, kUploadButton);
    std::this_thread::sleep_for(1500ms);  // the file dialog comes up
    RunXdotool({"key", "ctrl+l"});
    Type(picture.string());
    RunXdotool({"key", "Return"});
    std::this_thread::sleep_for(1500ms);
    DragCropCorner(crop);
    harness_.SaveScreenshot("contacts_walkthrough_crop.png");
    ClickIn(crop, kCropOk);
}

// The frame starts as the centred 100 x 100 square of the 300 x 300 edit area at (23, 54): its
// bottom-right handle is pulled 40 right and 25 down, in small steps as a hand moves.
void ContactsWalkthrough::DragCropCorner(const X11Window& crop) {
    const int x = crop.x + 16 + 23 + 200, y = crop.y + 16 + 54 + 200;
    RunXdotool({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        RunXdotool({"mousemove", std::to_string(x + 8 * step), std::to_string(y + 5 * step), "sleep", "0.05"});
    RunXdotool({"mouseup", "1"});
    std::this_thread::sleep_for(500ms);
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
    ClickIn(Main(), kNewButton);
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
    std::this_thread::sleep_for(500ms);
    harness_.SaveScreenshot("contacts_walkthrough_editor.png");
    ClickIn(editor, kSaveButton);

    ASSERT_TRUE(WaitForJournal("saved ", 1)) << harness_.Output();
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

    // The new contact sorts first: the user selects it, edits its name in the detail panel's
    // editor, and saves.
    std::this_thread::sleep_for(1000ms);
    ClickIn(Main(), kFirstRowName);
    std::this_thread::sleep_for(800ms);
    harness_.SaveScreenshot("contacts_walkthrough_listed.png");
    ClickIn(Main(), kPanelEdit);
    editor = WaitForWindow("EditContactDialog");
    ClickIn(editor, kNameEdit);
    RunXdotool({"key", "End"});
    Type("son");
    ClickIn(editor, kSaveButton);
    ASSERT_TRUE(WaitForJournal("saved ", 2)) << harness_.Output();
    json::Object edited = Parse(Journal("saved ").back());
    EXPECT_EQ(edited["index"].AsObject()["id"].AsNumber().Value(), id);
    EXPECT_EQ(edited["basic"].AsObject()["lastName"].AsString().Value(), "Aaron Walkerson");
    EXPECT_EQ(PhotoBytes(edited), photo);
    EXPECT_EQ(edited["groupdata"].AsArray().Size(), 1u) << "the rename kept the group";

    // Then selects it again and deletes it from the tool bar, answering yes.
    std::this_thread::sleep_for(800ms);
    ClickIn(Main(), kFirstRowName);
    ClickIn(Main(), kDeleteButton);
    ClickIn(WaitForWindow("PopupDialog"), kPopupYes);
    ASSERT_TRUE(WaitForJournal("deleted ", 1)) << harness_.Output();
    EXPECT_EQ(Journal("deleted "), (std::vector<std::string>{std::to_string(static_cast<int>(id))}));
    std::this_thread::sleep_for(800ms);
    harness_.SaveScreenshot("contacts_walkthrough_deleted.png");
}

}  // namespace
}  // namespace kesto::test
