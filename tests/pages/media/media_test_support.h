#pragma once
// What the media page tests share: a stand-in main window (class "KestoPhoneHelperWnd") holding
// the picture, music and video pages at their tab indexes, connected to the simulated phone on
// loopback with its media lists, a temporary home and a current phone; the pages' posts reach the
// window through the program's posters. Helpers make pictures over days and pump until a
// condition holds.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../connection/link_fixture.h"
#include "pages/media/music_manager.h"
#include "pages/media/picture_manager.h"
#include "pages/media/video_manager.h"
#include "phonedata/export/backup_thread.h"
#include "phonesim/files/files_phone.h"
#include "phonesim/media/media_phone.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "support/fake_desktop_services.h"
#include "support/temp_dirs.h"

namespace kesto::test {

// Records the window messages posted to the window it filters first (message, wParam, lParam).
class MessageRecorder : public DuiLib::IMessageFilterUI {
public:
    DuiLib::LRESULT MessageHandler(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam, bool&) override {
        if (uMsg >= 2000 && uMsg < 30000) seen.push_back({uMsg, static_cast<int64_t>(wParam), static_cast<int64_t>(lParam)});
        return 0;
    }
    bool Saw(DuiLib::UINT message, int64_t wParam) const {
        for (const auto& s : seen)
            if (s[0] == message && s[1] == wParam) return true;
        return false;
    }
    std::vector<std::array<int64_t, 3>> seen;
};

// Records the types of the notifications of the window it listens to, in order.
class NotificationRecorder : public DuiLib::INotifyUI {
public:
    void Notify(DuiLib::TNotifyUI& msg) override { types.push_back(std::wstring(msg.sType)); }
    // The recorded types among `wanted`, in order.
    std::vector<std::wstring> Only(std::initializer_list<const wchar_t*> wanted) const {
        std::vector<std::wstring> out;
        for (const auto& t : types)
            for (const wchar_t* w : wanted)
                if (t == w) out.push_back(t);
        return out;
    }
    std::vector<std::wstring> types;
};

// Watches for the modal progress window: once it has the focus and shows its title, records the
// title and runs the test's action (pressing cancel, posting a message...).
class ProgressWatch {
public:
    explicit ProgressWatch(std::function<void(DuiLib::HWND)> action = {});
    ~ProgressWatch();
    ProgressWatch(const ProgressWatch&) = delete;
    ProgressWatch& operator=(const ProgressWatch&) = delete;
    std::vector<std::wstring> titles;

private:
    static int OnTick(void* self);
    std::function<void(DuiLib::HWND)> action_;
    std::vector<DuiLib::HWND> seen_;
    unsigned source_ = 0;
};

class MediaHostWindow : public DuiLib::WindowImplBase {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
};

// Pictures named "<prefix><i>.jpg" in /sdcard/DCIM/, `perDay` a day over the dates given.
std::vector<kesto::phonesim::MediaItem> PicturesOn(const std::vector<std::string>& dates, int perDay,
                                                   const std::string& prefix = "IMG_");
std::vector<std::vector<kesto::phonesim::MediaItem>> InBatches(const std::vector<kesto::phonesim::MediaItem>& items,
                                                               size_t perBatch);

class MediaPageTest : public LinkTest {
protected:
    // False in the tests with real windows under Xvfb.
    virtual bool Headless() const { return true; }
    void SetUp() override;
    void TearDown() override;

    // Pumps the UI queue until `done` holds (false after `timeout`).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void SelectTab(int index);
    // The notification the my-phone tab sends when the page's tab is chosen.
    void ShowPage(const wchar_t* type, const wchar_t* container, int wParam = 1);
    void ShowPictures() { ShowPage(DuiLib::DUI_MSGTYPE_USER_PICTURE, L"PhoneContentPanelPictures"); }
    // Shows the pictures and waits for the end of the list and the acknowledgement of each batch.
    void LoadPictures();
    void LoadVideos();
    void LoadSongs();
    // The days shown by a grid page, newest first: date, then the names of its cells.
    std::vector<std::pair<std::wstring, std::vector<std::string>>> ShownDays(kesto::pages::MediaGridPageUI& page);
    void ClickControl(DuiLib::CControlUI* control, DuiLib::WPARAM keys = DuiLib::MK_LBUTTON);
    void DoubleClick(DuiLib::CControlUI* control);
    std::filesystem::path ThumbnailFolder() const;
    size_t SentCount(int subcmd, const std::string& meta) const;

    TempHome home;
    kesto::phonesim::MediaPhone media;
    kesto::phonesim::FilesPhone files;
    FakeDesktopServices desktop;
    kesto::shell::UiWindowPoster poster;
    std::unique_ptr<kesto::phonedata::BackupThread> backup;
    std::unique_ptr<kesto::shell::WindowMessageTarget> backupTarget;
    std::unique_ptr<MediaHostWindow> host;
    std::mutex openedLock;
    std::vector<std::vector<std::wstring>> opened;  // what the export worker handed the desktop
    kesto::pages::PictureManagerUI* pictures = nullptr;
    kesto::pages::VideoManagerUI* videos = nullptr;
    kesto::pages::MusicManagerUI* music = nullptr;
    MessageRecorder messages;
    NotificationRecorder notifications;
};

}  // namespace kesto::test
