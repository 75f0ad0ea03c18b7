#include "pages/register_pages.h"

#include "pages/contacts/contacts_page_register.h"
#include "pages/apps/register_apps_pages.h"
#include "pages/downloads/register_download_pages.h"
#include "pages/media/register_media_pages.h"
#include "pages/music/register_music_page.h"
#include "pages/myphone/register_my_phone.h"
#include "pages/sms/register_sms_page.h"

namespace kesto::pages {

// One line a page (or a group of pages).
void RegisterPages() {
    RegisterMyPhonePages();
    RegisterMediaPages();
    RegisterSmsPage();
    RegisterContactsPage();
    RegisterAppsPages();
    RegisterDownloadPages();
    RegisterMusicPage();
}

}  // namespace kesto::pages
