#pragma once
// What the music centre tests share: a stand-in main window (class "KestoPhoneHelperWnd") holding
// the music centre page, connected to the simulated phone on loopback (its offline songs, ring
// tones and deletes), with a temporary home, a current phone and a player that plays into a
// fakesink. Helpers post the store page's songs and pump until a condition holds.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "../../connection/link_fixture.h"
#include "pages/music/music_list_item.h"
#include "pages/music/music_ui.h"
#include "phonesim/media/media_phone.h"
#include "phonesim/music/music_phone.h"
#include "platform/ui/UIlib.h"
#include "shell/app/ui_poster.h"
#include "support/temp_dirs.h"

namespace kesto::test {

class MusicHostWindow : public DuiLib::WindowImplBase {
public:
    DuiLib::LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    DuiLib::CDuiString GetSkinFolder() override { return L"skins/green/"; }
    DuiLib::CDuiString GetSkinFile() override;
    DuiLib::CPaintManagerUI& pm() { return m_PaintManager; }
};

class MusicPageTest : public LinkTest {
protected:
    void SetUp() override;
    void TearDown() override;

    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Pumps while the page's timers run: the virtual clock moves 100 ms a round.
    bool TickUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    void PumpFor(std::chrono::milliseconds time) {
        PumpUntil([] { return false; }, time);
    }
    // The offline songs of the phone in batches of 20, then the list shown after "connected".
    void ConnectWithSongs(int count);
    void Notify(const wchar_t* type, DuiLib::CControlUI* sender = nullptr);
    // A song of the store page as the bridge posts it (2826/19046).
    void Listen(const std::string& address, const std::wstring& title, const std::wstring& singer,
                const std::string& picture = {});
    size_t SentCount(int subcmd, const std::string& meta) const;

    DuiLib::CListUI* List();
    kesto::pages::CMusicListItemUI* Row(int index);
    DuiLib::CControlUI* Find(const wchar_t* name) { return page->FindSubControl(name); }
    std::wstring Text(const wchar_t* name) { return std::wstring(Find(name)->GetText()); }

    TempHome home;
    TempDir songs;  // the WAV files the player may open
    kesto::phonesim::MediaPhone media;
    kesto::phonesim::MusicPhone music;
    kesto::shell::UiWindowPoster poster;
    std::unique_ptr<MusicHostWindow> host;
    kesto::pages::MusicUI* page = nullptr;
};

}  // namespace kesto::test
