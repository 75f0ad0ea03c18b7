#pragma once
// The controls of "MyPhoneSum.xml" that the summary page changes, found once when it is built.
// None is owned; a missing one stays null and is skipped.

#include "platform/ui/UIlib.h"

namespace kesto::pages {

struct SumControls {
    DuiLib::CTabLayoutUI* statusTab = nullptr;        // "ConnectionStatusTab": 0 no phone, 1 connected
    DuiLib::CContainerUI* shell = nullptr;            // "screenshot_shell": the phone's frame
    DuiLib::CControlUI* screenshot = nullptr;         // "screenshot": the screen inside the frame
    DuiLib::CControlUI* phoneName = nullptr;          // "PhoneSumName"
    DuiLib::CControlUI* phoneAbout = nullptr;         // "PhoneSumAbout"
    DuiLib::CLabelUI* captureBtn = nullptr;           // "hbtnCaptureScreen"
    DuiLib::CLabelUI* copyBtn = nullptr;              // "hbtnSaveScreen"
    DuiLib::CControlUI* phoneMem = nullptr;           // "SDCardStorage"
    DuiLib::CControlUI* sdCard = nullptr;             // "ExternalSDCardStorage"
    DuiLib::CControlUI* phoneMemText = nullptr;       // "SDCardStorageText"
    DuiLib::CControlUI* sdCardText = nullptr;         // "ExternalSDCardStorageText"
    DuiLib::CProgressUI* phoneMemProgress = nullptr;  // "SDCardStorageProgress"
    DuiLib::CProgressUI* sdCardProgress = nullptr;    // "ExternalSDCardStorageProgress"
    DuiLib::CControlUI* screenshotInfo = nullptr;     // "screenshot_info"
    DuiLib::CControlUI* playBtn = nullptr;            // "play_screen"
    DuiLib::CControlUI* screenOption = nullptr;       // "screen_option": the bar over the screen
    DuiLib::CControlUI* backupMenu = nullptr;         // "backup_restore_menu"
    DuiLib::CControlUI* gotoAppCenterLayout = nullptr;  // "goto_app_center_layout"
    DuiLib::CControlUI* connectPhoneBtn = nullptr;    // "btnConnectPhone" (the page's own)
    DuiLib::CControlUI* charge = nullptr;             // "CtlCharge": the battery icon
    DuiLib::CLabelUI* showMore = nullptr;             // "show_more"

    // Finds them below `root`.
    void Find(DuiLib::CContainerUI& root);
};

}  // namespace kesto::pages
