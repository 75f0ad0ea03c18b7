#pragma once
// One song of the music page's list ("DigitalContentListItem.xml", 28 pixels high): name,
// duration, artist, album, type and size in the list's columns. Ctrl+click checks or unchecks the
// row, Shift+click selects the range from the anchor (one index shared by every music row) to the
// row; a double click copies the song to the phone's file folder on the PC and opens it there.

#include <string>

#include "phonedata/files/file_list.h"
#include "shell/controls/multi_select_list_item.h"

namespace kesto::pages {

// "%d Bytes", "%.2f KB", "%.2f MB", "%.2f GB" by strict thresholds; "0 Bytes" for nothing.
std::string MusicSizeText(double bytes);

class MusicListItemUI : public kesto::shell::MultiSelectListItemUI {
public:
    static constexpr int kHeight = 28;
    static constexpr const wchar_t* kSkinFile = L"DigitalContentListItem.xml";

    DUI_DECLARE_CONTROL(MusicListItemUI, kesto::shell::MultiSelectListItemUI, L"MusicListItemUI", L"MusicListItemUI")

    // Sets the shared anchor back to the first row.
    MusicListItemUI();
    DuiLib::LPCTSTR SkinFile() const override { return kSkinFile; }
    void DoEvent(DuiLib::TEventUI& event) override;
    void DrawItemText(DuiLib::HDC hDC, const DuiLib::RECT& rcItem) override;

    void SetSong(const kesto::phonedata::MusicFileInfo& song) { m_song = song; }
    const kesto::phonedata::MusicFileInfo& GetSong() const { return m_song; }
    // The text of column `column` (1 name ... 6 size; others empty).
    std::wstring ColumnText(int column) const;
    static int Anchor();

private:
    void OnLeftPress(const DuiLib::TEventUI& event);
    void OnDoubleClick();

    kesto::phonedata::MusicFileInfo m_song;
};

}  // namespace kesto::pages
