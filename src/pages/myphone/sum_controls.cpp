/*
 * Binds the summary page's control pointers to the skin by name, in one pass over the tree below
 * the given root. Controls used through a derived type go through a cast helper, the others are
 * kept as plain CControlUI. The names must match the skin's.
 */
#include "pages/myphone/sum_controls.h"

namespace kesto::pages {

using namespace DuiLib;

namespace {
template <class T>
T* Sub(CContainerUI& root, LPCTSTR name) {
    return ControlAs<T>(root.FindSubControl(name), name);
}
}  // namespace

void SumControls::Find(CContainerUI& root) {
    statusTab = Sub<CTabLayoutUI>(root, L"ConnectionStatusTab");
    shell = Sub<CContainerUI>(root, L"screenshot_shell");
    screenshot = root.FindSubControl(L"screenshot");
    phoneName = root.FindSubControl(L"PhoneSumName");
    phoneAbout = root.FindSubControl(L"PhoneSumAbout");
    captureBtn = Sub<CLabelUI>(root, L"hbtnCaptureScreen");
    copyBtn = Sub<CLabelUI>(root, L"hbtnSaveScreen");
    // The skin's names are shifted against the fields: "SDCardStorage" is the phone's own memory,
    // and only the "External" names belong to the card. The text and progress controls below
    // follow the same pairing.
    phoneMem = root.FindSubControl(L"SDCardStorage");
    sdCard = root.FindSubControl(L"ExternalSDCardStorage");
    phoneMemText = root.FindSubControl(L"SDCardStorageText");
    sdCardText = root.FindSubControl(L"ExternalSDCardStorageText");
    phoneMemProgress = Sub<CProgressUI>(root, L"SDCardStorageProgress");
    sdCardProgress = Sub<CProgressUI>(root, L"ExternalSDCardStorageProgress");
    screenshotInfo = root.FindSubControl(L"screenshot_info");
    playBtn = root.FindSubControl(L"play_screen");
    screenOption = root.FindSubControl(L"screen_option");
    backupMenu = root.FindSubControl(L"backup_restore_menu");
    gotoAppCenterLayout = root.FindSubControl(L"goto_app_center_layout");
    connectPhoneBtn = root.FindSubControl(L"btnConnectPhone");
    charge = root.FindSubControl(L"CtlCharge");
    showMore = Sub<CLabelUI>(root, L"show_more");
}

}  // namespace kesto::pages
