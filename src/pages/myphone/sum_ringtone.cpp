// The summary page's way to ring tones: the music store's ring-tone page in the music tab.
#include "pages/myphone/my_phone_sum_ui.h"

#include "foundation/log.h"
#include "shell/app/tab_pages.h"
#include "shell/app/web_origins.h"

namespace kesto::pages {

namespace {
constexpr const char* kRingtonePath = "/music/view-v2/index/ring_tone";
}  // namespace

void MyPhoneSumUI::OnRingtoneChanged(DuiLib::TNotifyUI&) {
    const std::vector<std::string> music = shell::CurrentWebOrigins().music;
    if (music.empty()) {
        KLOG_DEBUG("no music store is configured: the ring-tone page stays closed");
        return;
    }
    shell::ShowTabPage(m_pManager, "music", music.front() + kRingtonePath, true, true);
}

}  // namespace kesto::pages
