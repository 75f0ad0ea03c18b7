// A song the store page asks to hear, from "listen_music_message" to playing: the bridge parses
// the song and posts it, the music centre page (headless) queues it, its play thread opens the
// WAV over loopback HTTP, the page shows it (19048) and the player's position moves (buffers reach
// the sink). Against a bare GStreamer playbin with the same sink ("fakesink sync=true") set to
// PLAYING on the same address until its position moves. Every run checks what it played: the
// page shows the song's title and its duration " 0:02", the playbin reports the two seconds.

#include <gst/gst.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "harness/compare.h"
#include "media_core/test_audio.h"
#include "pages/music/music_ui.h"
#include "pages/register_pages.h"
#include "platform/web/browser.h"
#include "shell/app/ui_poster.h"
#include "shell/controls/shell_controls.h"
#include "support/fake_http/fake_http_server.h"
#include "support/temp_dirs.h"
#include "webview/music_process_message_delegate.h"

using namespace DuiLib;

namespace {

constexpr int64_t kTwoSeconds = 20000000;  // 100-ns units
constexpr auto kLimit = std::chrono::seconds(10);

class Host : public WindowImplBase {
public:
    LPCTSTR GetWindowClassName() const override { return L"KestoPhoneHelperWnd"; }
    CDuiString GetSkinFolder() override { return L"skins/green/"; }
    CDuiString GetSkinFile() override {
        return L"<Window size=\"962,510\"><VerticalLayout><MusicCenter name=\"page\" /></VerticalLayout></Window>";
    }
    kesto::pages::MusicUI* Page() {
        return ControlAs<kesto::pages::MusicUI>(m_PaintManager.FindControl(L"page"), L"page");
    }
};

std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

template <class Done>
bool PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < end) {
        while (RunLoopIteration(false)) {
        }
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

// One listen through the bridge and the page; true when the page plays the song.
bool ListenThroughThePage(kesto::pages::MusicUI& page, const std::string& url) {
    const int32_t number = page.RequestNumber() + 1;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("listen_music_message");
    message->GetArgumentList()->SetString(
        0, "{\"songid\":\"B1\",\"size\":88244,\"durl\":\"" + url +
               "\",\"picurl\":\"\",\"songname\":\"基准\",\"singername\":\"\",\"lrc\":\"\"}");
    kesto::webview::MusicProcessMessageDelegate::OnListenMusic(nullptr, message);
    const bool playing = PumpUntil([&] {
        return page.CurrentRequest() && page.CurrentRequest()->GetNumber() == number && page.PlayerPosition() > 0;
    });
    return playing && std::wstring(page.FindSubControl(L"song")->GetText()) == L"基准" &&
           std::wstring(page.FindSubControl(L"duration")->GetText()) == L" 0:02";
}

// The same address in a bare playbin with the same sink, until its position moves.
bool PlayWithAPlaybin(const std::string& url) {
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = gst_parse_bin_from_description("fakesink sync=true", TRUE, nullptr);
    g_object_set(playbin, "uri", url.c_str(), "audio-sink", sink, nullptr);
    gst_element_set_state(playbin, GST_STATE_PLAYING);
    GstState state = GST_STATE_NULL;
    gst_element_get_state(playbin, &state, nullptr, 10 * GST_SECOND);
    gint64 position = 0;
    gint64 duration = 0;
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (state == GST_STATE_PLAYING && std::chrono::steady_clock::now() < end &&
           !(gst_element_query_position(playbin, GST_FORMAT_TIME, &position) && position > 0)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    gst_element_query_duration(playbin, GST_FORMAT_TIME, &duration);
    gst_element_set_state(playbin, GST_STATE_NULL);
    gst_object_unref(playbin);
    return position > 0 && duration / 100 == kTwoSeconds;
}

}  // namespace

int main() {
    gst_init(nullptr, nullptr);
    kesto::test::TempHome home;
    kesto::test::TempDir songs;
    kesto::test::WriteWav(songs / "two.wav", 2.0);
    kesto::test::FakeHttpServer server;
    server.file("/two.wav", ReadBytes(songs / "two.wav"));
    const std::string url = server.url("/two.wav");

    UseHeadlessBackend();
    CPaintManagerUI::SetInstancePath(Utf8ToWide(KESTO_BENCH_PROGRAM_DIR "/").c_str());
    kesto::shell::RegisterShellControls();
    kesto::pages::RegisterPages();
    kesto::shell::UiWindowPoster poster;
    kesto::connection::SetMainWindowPoster(&poster);
    kesto::shell::SetWindowPoster(&poster);
    kesto::pages::SetMusicPlayerOptions({{}, "fakesink sync=true", kLimit});
    auto host = std::make_unique<Host>();
    kesto::bench::Require(host->Create(0, L"Kesto手机助手", WS_POPUP, 0) != 0, "the host window");
    kesto::pages::MusicUI* page = host->Page();
    kesto::bench::Require(page != nullptr, "the music centre page");

    const auto comparison = kesto::bench::Alternate(
        [&] { return kesto::bench::Timed([&] { return ListenThroughThePage(*page, url); }); },
        [&] { return kesto::bench::Timed([&] { return PlayWithAPlaybin(url); }); }, 9);
    const bool ok = kesto::bench::Report("music_listen/listen_to_playing", comparison);
    DestroyWindow(host->GetHWND());
    while (bus::PumpPendingMessages()) {
    }
    host.reset();
    kesto::shell::SetWindowPoster(nullptr);
    kesto::connection::SetMainWindowPoster(nullptr);
    return ok ? 0 : 1;
}
