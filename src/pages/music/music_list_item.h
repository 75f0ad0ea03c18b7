#pragma once
// One row of the music centre's offline list ("OfflineMusicListItem.xml", 28 pixels high): the
// song's title and artist as one coloured line, its duration, and the ring-tone button. A selected
// row draws its texts white and its button in the focus image; the pointer over a row that is not
// selected shows the button's hot image. The row keeps its own copy of the song.

#include "phonedata/files/file_list.h"
#include "platform/ui/UIlib.h"

namespace kesto::pages {

class CMusicListItemUI : public DuiLib::CListContainerElementUI, public DuiLib::IDialogBuilderCallback {
public:
    DUI_DECLARE_CONTROL(CMusicListItemUI, DuiLib::CListContainerElementUI, L"CMusicListItemUI", L"CMusicListItemUI")
    static constexpr int kHeight = 28;

    void Init() override;
    void DoEvent(DuiLib::TEventUI& event) override;
    bool Select(bool bSelect = true) override;
    // The row's skin has no controls of its own kind.
    DuiLib::CControlUI* CreateControl(DuiLib::LPCTSTR) override { return nullptr; }

    void SetMusicInfo(const kesto::phonedata::MusicFileInfo& song) { song_ = song; }
    const kesto::phonedata::MusicFileInfo& GetMusicInfo() const { return song_; }

private:
    void ShowTexts(bool selected);
    void SetButtonImage(const wchar_t* image);

    kesto::phonedata::MusicFileInfo song_;
    DuiLib::CLabelUI* info_ = nullptr;
    DuiLib::CLabelUI* duration_ = nullptr;
    DuiLib::CButtonUI* ringtone_ = nullptr;
};

}  // namespace kesto::pages
