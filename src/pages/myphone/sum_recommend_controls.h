#pragma once
// The summary page's controls of the upgradable-apps strip, the highlighted app and the
// recommendation grid, found once when the page is built. None is owned; a missing one stays null
// and is skipped. The two grids ("update_apps", "recommand_list") are looked up when used.

#include "platform/ui/UIlib.h"

namespace kesto::services {
class DownloadManager;
}

namespace kesto::pages {

struct RecommendControls {
    // The upgradable-apps strip.
    DuiLib::CControlUI* updateSec = nullptr;        // "update_Sec"
    DuiLib::CControlUI* updateCount = nullptr;      // "update_count"
    DuiLib::CControlUI* updateCountInfo = nullptr;  // "update_count_info"
    DuiLib::CControlUI* updateAppText = nullptr;    // "UpdateAppText"
    DuiLib::CControlUI* oneKeyInstall = nullptr;    // "one_key_install"
    DuiLib::CControlUI* showMore = nullptr;         // "show_more"
    DuiLib::CControlUI* appIco = nullptr;           // "labAppIco"
    DuiLib::CControlUI* tip1 = nullptr;             // "labTip1"
    DuiLib::CControlUI* tip2 = nullptr;             // "labTip2"
    DuiLib::CControlUI* gotoAppSec = nullptr;       // "goto_appsec"
    DuiLib::CControlUI* summaryInfo = nullptr;      // "summary_info"
    // The highlighted app.
    DuiLib::CControlUI* oneAppIconBtn = nullptr;    // "one_app_icon_button"
    DuiLib::CControlUI* appName = nullptr;          // "app_name"
    DuiLib::CControlUI* appSize = nullptr;          // "app_size"
    DuiLib::CControlUI* description = nullptr;      // "descrition"
    DuiLib::CTabLayoutUI* starLevel = nullptr;      // "star_level": one page a star
    DuiLib::CControlUI* like = nullptr;             // "like"
    DuiLib::CControlUI* comment = nullptr;          // "comment"
    DuiLib::CButtonUI* install = nullptr;           // "install"
    DuiLib::CControlUI* theOneError = nullptr;      // "theOneError"
    DuiLib::CControlUI* theOneDefaultImage = nullptr;  // "theOneDefaultImage"
    DuiLib::CControlUI* theOneText = nullptr;       // "the_one_app_text": name, stars, size, description
    DuiLib::CControlUI* theOneButtons = nullptr;    // "the_one_app_buttons": install, like, comment
    // The recommendation grid's failure pictures.
    DuiLib::CControlUI* errorImage = nullptr;       // "ErrorImage"
    DuiLib::CControlUI* errorPrompt = nullptr;      // "ErrorPrompt"

    void Find(DuiLib::CContainerUI& root);
};

// The download manager the summary page follows and hands its installs to (null: the process-wide
// one). Tests install their own.
void SetSummaryDownloads(services::DownloadManager* downloads);
services::DownloadManager& SummaryDownloads();

}  // namespace kesto::pages
