#pragma once
// The music store page's messages: a song to listen to goes to the music centre page as a bus
// message (2826/19046 with the task), a song to buy to the download manager, and the songs of a
// list the music folder already holds (downloaded in this run or an earlier one) are answered from
// the records beside them ("downloaded_music_message"); the address
// messages open the desktop's browser; the login messages answer the passport's state or show the
// login dialog on a thread of their own. Every call runs on the delegate thread and returns at
// once, except the number binding, which waits there for a login dialog it may need.

#include "webview/delegates.h"

namespace kesto::webview {

class MusicProcessMessageDelegate : public ProcessMessageDelegate {
public:
    bool OnProcessMessageReceived(CefRefPtr<CCefWebClient> client, CefRefPtr<CefBrowser> browser,
                                  cef_process_id_t sourceProcess,
                                  CefRefPtr<CefProcessMessage> message) override;

    static void OnListenMusic(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
    static void OnBuyMusic(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
    static void OnDownloadedMusic(const CefRefPtr<CefBrowser>& browser, const CefRefPtr<CefProcessMessage>& message);
};

}  // namespace kesto::webview
