// Texts from the phone that reach controls drawing the UI kit's markup: the music centre's rows,
// the contacts side bar, the contacts and SMS search rows. Each control is given hostile names
// (markup for spacing, links, pictures of the PC, fonts, lines) and must show them as they are:
// what the name adds to the control is exactly the name's plain width, with no link and no
// picture, on one line.
#include "music_page_fixture.h"

#include "foundation/text/text_convert.h"
#include "pages/contacts/contact_list_text.h"
#include "pages/sms/sms_markup.h"
#include "shell/controls/sider_bar_item.h"
#include "shell/controls/sider_bar_list.h"

#include <cairo.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kesto::test {
namespace {

using namespace DuiLib;

struct Drawn {
    int width = 0;
    int height = 0;
    int links = 0;
};

// The markup as a control draws it: its measured size and the link areas it makes.
Drawn DrawMarkup(CPaintManagerUI& pm, const std::wstring& markup) {
    Drawn drawn;
    RECT measured{0, 0, 20000, 400};
    int none = 0;
    CRenderEngine::DrawHtmlText(pm.GetPaintDC(), &pm, measured, markup.c_str(), 0, nullptr, nullptr, none,
                                DT_SINGLELINE | DT_CALCRECT);
    drawn.width = measured.right - measured.left;
    drawn.height = measured.bottom - measured.top;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4000, 100);
    cairo_t* cr = cairo_create(surface);
    RECT area{0, 0, 4000, 100};
    RECT links[8];
    CDuiString targets[8];
    drawn.links = 8;
    CRenderEngine::DrawHtmlText(cr, &pm, area, markup.c_str(), 0xFF000000, links, targets, drawn.links, DT_SINGLELINE);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return drawn;
}

int PlainWidth(CPaintManagerUI& pm, const std::wstring& text) {
    RECT rc{0, 0, 20000, 400};
    CRenderEngine::DrawText(pm.GetPaintDC(), &pm, rc, text.c_str(), 0, -1, DT_SINGLELINE | DT_CALCRECT);
    return rc.right - rc.left;
}

// A 400 x 10 picture file of the PC.
std::wstring WritePicture(const std::filesystem::path& file) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 10);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
    return file.wstring();
}

class MarkupFromOutsideTest : public MusicPageTest {};

TEST_F(MarkupFromOutsideTest, HostileNamesShowAsTheyAreInEveryMarkupControl) {
    TempDir files;
    const std::vector<std::wstring> hostile = {
        L"{x 3000}",
        L"{a https://e.example/}here{/a}",
        L"{i " + WritePicture(files / "pc.png") + L"}",
        L"<b>WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW</b>",
        L"<f 1>WWWWWWWWWWWWWWWWWWWW</f>",
        L"<c #FF0000>red{/c}",
        L"first{n}second{n}third",
        L"{{doubled<<",
    };
    // A plain name the others are measured against.
    const std::wstring plain = L"A";
    std::vector<std::wstring> names = hostile;
    names.push_back(plain);
    // The phone's songs: each name once as a title and once as a singer.
    std::vector<kesto::phonesim::SongItem> songs;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::wstring& name = names[i];
        kesto::phonesim::SongItem asTitle;
        asTitle.name = WideToUtf8(name) + ".mp3";
        asTitle.path = "/sdcard/music/title" + std::to_string(i) + ".mp3";
        songs.push_back(asTitle);
        kesto::phonesim::SongItem asSinger;
        asSinger.name = "x.mp3";
        asSinger.path = "/sdcard/music/singer" + std::to_string(i) + ".mp3";
        asSinger.artist = WideToUtf8(name);
        songs.push_back(asSinger);
    }
    media.SetOfflineSongBatches(kesto::phonesim::SongBatches(songs, 20));
    Notify(DUI_MSGTYPE_USER_CONNECTED);
    ASSERT_TRUE(PumpUntil([&] { return !page->IsWaiting() && page->SongCount() == songs.size(); }));

    auto indexOf = [&](const std::wstring& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return names.size();
    };
    // The text of the row of the song with the name as its title or singer, selected or not.
    auto rowText = [&](const std::wstring& name, const char* as, bool selected) {
        const std::string path = "/sdcard/music/" + std::string(as) + std::to_string(indexOf(name)) + ".mp3";
        kesto::pages::CMusicListItemUI* row = nullptr;
        for (int i = 0; i < List()->GetCount() && !row; ++i)
            if (Row(i) && Row(i)->GetMusicInfo().path == path) row = Row(i);
        if (!row) {
            ADD_FAILURE() << "no row for " << path;
            return std::wstring();
        }
        row->Select(selected);
        std::wstring text = row->FindSubControl(L"song_info")->GetText();
        row->Select(false);
        return text;
    };
    kesto::shell::SiderBarList sideBar;
    struct Control {
        const char* name;
        std::function<std::wstring(const std::wstring&)> markup;  // showing this outside text
    } controls[] = {
        {"music centre row, title", [&](const std::wstring& n) { return rowText(n, "title", false); }},
        {"music centre row, title, selected", [&](const std::wstring& n) { return rowText(n, "title", true); }},
        {"music centre row, singer", [&](const std::wstring& n) { return rowText(n, "singer", false); }},
        {"music centre row, singer, selected", [&](const std::wstring& n) { return rowText(n, "singer", true); }},
        {"contacts side bar, group name",
         [&](const std::wstring& n) {
             return std::wstring(sideBar.AddNode(n.c_str(), n.c_str(), n.c_str(), nullptr, 1, 0)->data.row->GetText());
         }},
        {"contacts search row, name",
         [&](const std::wstring& n) { return kesto::pages::MarkNameHit(kesto::UnicodeToAnsi(n), -1, -1); }},
        {"SMS search row, snippet",
         [&](const std::wstring& n) { return kesto::pages::SearchSnippetMarkup(n, L"", false); }},
    };
    CPaintManagerUI& pm = host->pm();
    for (const Control& control : controls) {
        // The control with the plain name, less that name's own width.
        const Drawn reference = DrawMarkup(pm, control.markup(plain));
        const int bare = reference.width - PlainWidth(pm, plain);
        ASSERT_EQ(reference.links, 0) << control.name;
        for (const std::wstring& name : hostile) {
            const Drawn drawn = DrawMarkup(pm, control.markup(name));
            EXPECT_LE(std::abs(drawn.width - bare - PlainWidth(pm, name)), 3)
                << control.name << ": " << WideToUtf8(name) << " adds " << drawn.width - bare << " px, its plain width is "
                << PlainWidth(pm, name);
            EXPECT_EQ(drawn.height, reference.height) << control.name << ": " << WideToUtf8(name);
            EXPECT_EQ(drawn.links, 0) << control.name << ": " << WideToUtf8(name);
        }
    }
}

}  // namespace
}  // namespace kesto::test
