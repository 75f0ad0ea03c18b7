/*
 * Looks up the summary page's recommendation controls by name and decides which download manager
 * the page works with. Find fills the struct from the page's root, and the page's handlers then
 * use the stored pointers without searching again. The manager comes from a file-wide override or,
 * without one, from the process-wide instance.
 */
#include "pages/myphone/sum_recommend_controls.h"

#include "services/download/download_manager.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
// Not owned: whoever sets it keeps the manager alive while the page can still reach it.
services::DownloadManager* g_downloads = nullptr;
}  // namespace

// The pointers are valid only as long as the controls under root, so a rebuilt page needs another
// Find before they are used.
void RecommendControls::Find(CContainerUI& root) {
    updateSec = root.FindSubControl(L"update_Sec");
    updateCount = root.FindSubControl(L"update_count");
    updateCountInfo = root.FindSubControl(L"update_count_info");
    updateAppText = root.FindSubControl(L"UpdateAppText");
    oneKeyInstall = root.FindSubControl(L"one_key_install");
    showMore = root.FindSubControl(L"show_more");
    appIco = root.FindSubControl(L"labAppIco");
    tip1 = root.FindSubControl(L"labTip1");
    tip2 = root.FindSubControl(L"labTip2");
    gotoAppSec = root.FindSubControl(L"goto_appsec");
    summaryInfo = root.FindSubControl(L"summary_info");
    oneAppIconBtn = root.FindSubControl(L"one_app_icon_button");
    appName = root.FindSubControl(L"app_name");
    appSize = root.FindSubControl(L"app_size");
    // The string is the lookup key, so its spelling has to equal the control's name in the layout;
    // otherwise the pointer is null and the description is silently skipped.
    description = root.FindSubControl(L"descrition");
    starLevel = ControlAs<CTabLayoutUI>(root.FindSubControl(L"star_level"), L"star_level");
    like = root.FindSubControl(L"like");
    comment = root.FindSubControl(L"comment");
    install = ControlAs<CButtonUI>(root.FindSubControl(L"install"), L"install");
    theOneError = root.FindSubControl(L"theOneError");
    theOneDefaultImage = root.FindSubControl(L"theOneDefaultImage");
    theOneText = root.FindSubControl(L"the_one_app_text");
    theOneButtons = root.FindSubControl(L"the_one_app_buttons");
    errorImage = root.FindSubControl(L"ErrorImage");
    errorPrompt = root.FindSubControl(L"ErrorPrompt");
}

void SetSummaryDownloads(services::DownloadManager* downloads) { g_downloads = downloads; }

services::DownloadManager& SummaryDownloads() {
    // Chosen anew on each call, so the override must not change between StartRecommendWorkers and
    // StopRecommendWorkers, or the handlers would be removed from a different manager than they
    // were added to.
    return g_downloads ? *g_downloads : *services::DownloadManager::GetInstance();
}

}  // namespace kesto::pages
