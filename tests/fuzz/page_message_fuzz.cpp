// The texts pages hand the program as argument 0 of their messages: the app-store requests (app
// check, batch check, install), the music store's song, the anti-virus page's kill list and store
// link, and the addresses an IM-service page loads. The first byte chooses the reader; the rest is
// the text, taken from a process message as the bridges take it. A reader refuses what it cannot
// read through its own result; besides crashes and undefined behaviour, a finding is a batch over
// its limit, an install that keeps a cookie able to end a header line, or a song whose address is
// no web address.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/http/curl_request.h"
#include "fuzz/fuzz_input.h"
#include "webview/antivirus_delegates.h"
#include "webview/app_store_json.h"
#include "webview/music_song_json.h"
#include "webview/page_messages.h"
#include "webview/talvo_settings.h"
#include "webview/web_address.h"

namespace {

using namespace kesto::webview;
using Reader = std::function<void(const std::string& text)>;

void CheckInstall(const std::string& text) {
    DownloadTaskInfo task;
    if (!ParseInstallAppInfo(text, task)) return;
    for (const std::string& cookie : task.cookies)
        if (!kesto::IsSafeHeaderLine(cookie)) kesto::fuzz::Finding("an install kept a cookie that ends a header line");
}

void CheckBatch(const std::string& text) {
    const auto tasks = ParseCheckedAppList(text);
    if (tasks && tasks->size() > kMaxCheckedApps) kesto::fuzz::Finding("a batch check over its limit was read");
}

void CheckSong(const std::string& text) {
    DownloadTaskInfo task;
    if (!ParseMusicInfo(text, task)) return;
    for (const std::string* address : {&task.downloadUrl, &task.imageUrl})
        if (!address->empty() && !ParseWebAddress(*address)) kesto::fuzz::Finding("a song kept an address that is no web address");
}

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        [](const std::string& text) { ParseCheckedAppInfo(text); },
        CheckBatch,
        CheckInstall,
        CheckSong,
        [](const std::string& text) {
            std::vector<std::string> packages;
            ParseKillPackageList(text, packages);
        },
        [](const std::string& text) {
            const TalvoCaughtAddresses caught{"https://im.example/account/login?returnurl=x",
                                              "http://mini.example/iov-web-mini/common/error/global_sessionInvalid.jsp"};
            caught.Catches(text);
        },
    };
    return readers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const Reader& read = input.Choose(Readers());
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("page_message");
    message->GetArgumentList()->SetString(0, input.TakeRest());
    if (const auto text = FirstTextArgument(message)) read(*text);
    return 0;
}
