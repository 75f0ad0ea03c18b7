#pragma once
// The names of the notifications (TNotifyUI::sType) the kit and the program send, declared once:
// senders and message maps use these, never a spelled-out string.

namespace DuiLib {

// Sent by the kit's controls and windows.
inline constexpr wchar_t DUI_MSGTYPE_CLICK[] = L"click";
inline constexpr wchar_t DUI_MSGTYPE_SELECTCHANGED[] = L"selectchanged";
inline constexpr wchar_t DUI_MSGTYPE_ITEMSELECT[] = L"itemselect";
inline constexpr wchar_t DUI_MSGTYPE_ITEMCLICK[] = L"itemclick";
inline constexpr wchar_t DUI_MSGTYPE_ITEMACTIVATE[] = L"itemactivate";
inline constexpr wchar_t DUI_MSGTYPE_ITEMCHECK[] = L"itemcheck";
inline constexpr wchar_t DUI_MSGTYPE_HEADERCLICK[] = L"headerclick";
inline constexpr wchar_t DUI_MSGTYPE_TEXTCHANGED[] = L"textchanged";
inline constexpr wchar_t DUI_MSGTYPE_WINDOWINIT[] = L"windowinit";
inline constexpr wchar_t DUI_MSGTYPE_KILLFOCUS[] = L"killfocus";
inline constexpr wchar_t DUI_MSGTYPE_SETFOCUS[] = L"setfocus";
inline constexpr wchar_t DUI_MSGTYPE_RETURN[] = L"return";
inline constexpr wchar_t DUI_MSGTYPE_MENU[] = L"menu";
inline constexpr wchar_t DUI_MSGTYPE_TIMER[] = L"timer";
inline constexpr wchar_t DUI_MSGTYPE_DROPDOWN[] = L"dropdown";
inline constexpr wchar_t DUI_MSGTYPE_SCROLL[] = L"scroll";
inline constexpr wchar_t DUI_MSGTYPE_LINK[] = L"link";
inline constexpr wchar_t DUI_MSGTYPE_TABSELECT[] = L"tabselect";
inline constexpr wchar_t DUI_MSGTYPE_VALUECHANGED[] = L"valuechanged";
inline constexpr wchar_t DUI_MSGTYPE_MOUSEENTER[] = L"mouseenter";
inline constexpr wchar_t DUI_MSGTYPE_MOUSELEAVE[] = L"mouseleave";
inline constexpr wchar_t DUI_MSGTYPE_GIFBUTTON[] = L"gifbtn_event";

// Sent by the shell's multi-select lists: a row was unchecked; every row was checked (wParam 1)
// or unchecked (wParam 0).
inline constexpr wchar_t DUI_MSGTYPE_ITEMUNSELECT[] = L"itemunselect";
inline constexpr wchar_t DUI_MSGTYPE_MULTILIST_SELECTALL[] = L"ismultilistselectall";

// Sent by the main window to its pages: the phone link is up or gone, and a page's data changed.
inline constexpr wchar_t DUI_MSGTYPE_USER_CONNECTED[] = L"user_message_connected";
inline constexpr wchar_t DUI_MSGTYPE_USER_DISCONNECTED[] = L"user_message_disconnected";
inline constexpr wchar_t DUI_MSGTYPE_USER_CONTACTS[] = L"user_message_contacts";
inline constexpr wchar_t DUI_MSGTYPE_USER_SMS[] = L"user_message_sms";
inline constexpr wchar_t DUI_MSGTYPE_USER_PICTURE[] = L"user_message_picture";
inline constexpr wchar_t DUI_MSGTYPE_USER_VIDEO[] = L"user_message_video";
inline constexpr wchar_t DUI_MSGTYPE_USER_MUSIC[] = L"user_message_music";
inline constexpr wchar_t DUI_MSGTYPE_USER_APPMANAGER[] = L"user_message_appmanager";
inline constexpr wchar_t DUI_MSGTYPE_USER_FILEMANAGER[] = L"user_message_filemanager";

// A page's waiting animation: started, stopped, and the state in between.
inline constexpr wchar_t DUI_MSGTYPE_START_WAITING[] = L"start_waiting";
inline constexpr wchar_t DUI_MSGTYPE_STOP_WAITING[] = L"stop_waiting";
inline constexpr wchar_t DUI_MSGTYPE_CONTACTS_START_WAITING[] = L"contacts_start_waiting";
inline constexpr wchar_t DUI_MSGTYPE_CONTACTS_STOP_WAITING[] = L"contacts_stop_waiting";
inline constexpr wchar_t DUI_MSGTYPE_CONTACTS_WAITING[] = L"contacts_waiting";
inline constexpr wchar_t DUI_MSGTYPE_SMS_START_WAITING[] = L"sms_start_waiting";
inline constexpr wchar_t DUI_MSGTYPE_SMS_STOP_WAITING[] = L"sms_stop_waiting";
inline constexpr wchar_t DUI_MSGTYPE_SMS_WAITING[] = L"sms_waiting";
inline constexpr wchar_t DUI_MSGTYPE_PICTURE_START_WAITING[] = L"picture_start_waiting";
inline constexpr wchar_t DUI_MSGTYPE_PICTURE_STOP_WAITING[] = L"picture_stop_waiting";
inline constexpr wchar_t DUI_MSGTYPE_PICTURE_WAITING[] = L"picture_waiting";
inline constexpr wchar_t DUI_MSGTYPE_VIDEO_START_WAITING[] = L"video_start_waiting";
inline constexpr wchar_t DUI_MSGTYPE_VIDEO_STOP_WAITING[] = L"video_stop_waiting";
inline constexpr wchar_t DUI_MSGTYPE_VIDEO_WAITING[] = L"video_waiting";
inline constexpr wchar_t DUI_MSGTYPE_MUSIC_START_WAITING[] = L"music_start_waiting";
inline constexpr wchar_t DUI_MSGTYPE_MUSIC_STOP_WAITING[] = L"music_stop_waiting";
inline constexpr wchar_t DUI_MSGTYPE_MUSIC_WAITING[] = L"music_waiting";
inline constexpr wchar_t DUI_MSGTYPE_FILE_START_WAITING[] = L"file_start_waiting";
inline constexpr wchar_t DUI_MSGTYPE_FILE_STOP_WAITING[] = L"file_stop_waiting";

}  // namespace DuiLib
