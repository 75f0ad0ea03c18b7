// A user manages contacts in the program on the simulated phone (scripts/start.sh --demo through
// the program harness), with real pointer and key events: a new contact with a name, a second
// number, a group and a photo cropped from a JPEG chosen in the file dialog, then the same contact
// renamed, then deleted. The simulated phone's journal shows what it stored and deleted; the
// screenshots show the editor, the crop dialog and the page.
#include "../contact_crop/crop_test_support.h"
#include "foundation/json/reader.h"
#include "foundation/text/base64.h"
#include "support/program_harness.h"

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
constexpr Spot kNewButton{160, 95};       // the contacts tool bar
constexpr Spot kDeleteButton{228, 95};
constexpr Spot kFirstRowName{267, 244};   // the list's first contact
constexpr Spot kPanelEdit{917, 214};      // the detail panel's edit button
constexpr Spot kNameEdit{312, 66};        // the contact editor
constexpr Spot kPhotoButton{60, 88};
constexpr Spot kGroupButton{212, 108};
constexpr Spot kFirstGroupItem{173, 139};
constexpr Spot kPrimaryNumber{332, 169};
constexpr Spot kAddNumber{474, 169};
constexpr Spot kSecondNumber{332, 209};
constexpr Spot kSaveButton{202, 559};
constexpr Spot kUploadButton{67, 391};    // the crop dialog
constexpr Spot kCropOk{329, 391};
constexpr Spot kPopupYes{138, 152};       // the question box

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
        ClickIn(main_, kContactsEntry);
        std::this_thread::sleep_for(1500ms);
    }
    bool WaitForLog(const std::string& line, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (ReadFile(harness_.programDir() / "kesto.log").find(line) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(200ms);
        }
        return true;
    }
    X11Window WaitForWindow(const std::string& windowClass) {
        const std::vector<X11Window> windows = harness_.display().WaitForWindows(windowClass, 10s);
        if (windows.empty()) ADD_FAILURE() << "no window " << windowClass;
        std::this_thread::sleep_for(500ms);
        return windows.empty() ? X11Window{} : windows.front();
    }
    static void ClickIn(const X11Window& window, Spot spot) {
        RunXdotool({"mousemove", std::to_string(window.x + spot.x), std::to_string(window.y + spot.y), "click", "1"});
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
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (Journal(kind).size() < count && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100ms);
        return Journal(kind).size() >= count;
    }

    void ChooseAndCropPhoto(const X11Window& editor);
    void DragCropCorner(const X11Window& crop);

    TempDir work_{"contacts-walkthrough"};
    std::filesystem::path journal_ = work_.path() / "phone-journal.txt";
    ProgramHarness harness_;
    X11Window main_;
};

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
    const int x = crop.x + 23 + 200, y = crop.y + 54 + 200;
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
    ClickIn(main_, kNewButton);
    X11Window editor = WaitForWindow("EditContactDialog");
    ClickIn(editor, kNameEdit);
    Type("Aaron Walker");
    ClickIn(editor, kPrimaryNumber);
    Type("13912345678");
    ClickIn(editor, kAddNumber);
    ClickIn(editor, kSecondNumber);
    Type("02087654321");
    ClickIn(editor, kGroupButton);
    ClickIn(editor, kFirstGroupItem);
    RunXdotool({"key", "Escape"});
    ChooseAndCropPhoto(editor);
    std::this_thread::sleep_for(500ms);
    harness_.SaveScreenshot("contacts_walkthrough_editor.png");
    ClickIn(editor, kSaveButton);

    ASSERT_TRUE(WaitForJournal("saved ", 1)) << harness_.Output();
    json::Object saved = Parse(Journal("saved ").front());
    EXPECT_EQ(saved["basic"].AsObject()["lastName"].AsString().Value(), "Aaron Walker");
    EXPECT_EQ(saved["phonedata"].AsArray().Size(), 2u);
    EXPECT_GE(saved["groupdata"].AsArray().Size(), 1u);
    const std::string photo = PhotoBytes(saved);
    ASSERT_EQ(photo.size(), 30054u);
    EXPECT_EQ(photo.substr(0, 2), "BM");
    const double id = saved["index"].AsObject()["id"].AsNumber().Value();

    // The new contact sorts first: the user selects it, edits its name in the detail panel's
    // editor, and saves.
    std::this_thread::sleep_for(1000ms);
    ClickIn(main_, kFirstRowName);
    std::this_thread::sleep_for(800ms);
    harness_.SaveScreenshot("contacts_walkthrough_listed.png");
    ClickIn(main_, kPanelEdit);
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

    // Then deletes it from the tool bar, answering yes.
    std::this_thread::sleep_for(800ms);
    ClickIn(main_, kDeleteButton);
    ClickIn(WaitForWindow("PopupDialog"), kPopupYes);
    ASSERT_TRUE(WaitForJournal("deleted ", 1)) << harness_.Output();
    EXPECT_EQ(Journal("deleted "), (std::vector<std::string>{std::to_string(static_cast<int>(id))}));
    std::this_thread::sleep_for(800ms);
    harness_.SaveScreenshot("contacts_walkthrough_deleted.png");
}

}  // namespace
}  // namespace kesto::test
