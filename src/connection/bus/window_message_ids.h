/*
 * Turns one macro list of window messages and codes into typed constants and a table that is
 * checked while compiling. KESTO_WINDOW_MESSAGES joins the topic lists and takes two row macros as
 * arguments, so the same entries become constants first and rows of kWindowMessageTable second.
 * That order matters, because a code's row refers to its message by the constant's name.
 * WindowMessageTableIsSound then runs in a static_assert, so a clash stops the build. The check
 * does not read the payload and meaning texts, so the ownership they state holds only if sender
 * and receiver both follow it.
 */
#pragma once
// Every private window-message id of the program, declared once: the message ids (posted with
// PostToMainWindow, PostToWindow or IWindowsMessageHandler::PostWindowMessage) and the numbered
// sub-codes that travel in their wParam. Each entry says what the message means and what lParam
// carries; "owned" payloads travel in an owning envelope (window_payload.h) and the receiver takes
// them, "not owned" ones point to something the sender keeps.
//
// The list below is the only place a value is written. It is expanded twice: into the constants
// (kesto::WM_SMS_EVENT, kesto::ASYNC_UM_SMS_ADDED, ...) and into kWindowMessageTable, over which a
// compile-time check proves that no two entries share a value, except the few values listed in
// kSharedMessageValues on purpose. Small state codes (the device events' 1 to 60, progress
// percentages, failure codes) stay with their owners.
//
// MESSAGE(name, value, payload, meaning)
// CODE(name, value, message, payload, meaning)   -- message: the id whose wParam carries the code,
//                                                   0 when several page messages share it

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// clang-format off
#define KESTO_LINK_MESSAGES(MESSAGE, CODE) \
    MESSAGE(WM_SOCKET_CONNECTION_EVENT, 2225, "channel name (not owned), version code or 0", "link event of the channels; wParam a SOCKET_ code") \
    CODE(SOCKET_START_CONNECTIONS, 2425, WM_SOCKET_CONNECTION_EVENT, "0", "start the channels on a worker thread") \
    CODE(SOCKET_CHANNEL_RECONNECT, 2426, WM_SOCKET_CONNECTION_EVENT, "channel name (not owned)", "a channel's connect deadline expired; reconnect it") \
    CODE(SOCKET_CON_CLOSE, 2427, WM_SOCKET_CONNECTION_EVENT, "channel name (not owned) or 0", "close one channel or all of them") \
    CODE(SOCKET_CONNECTED, 2428, WM_SOCKET_CONNECTION_EVENT, "channel name (not owned), 0 when all are connected", "a channel, or the whole link, is connected") \
    CODE(SOCKET_CONNECT_FAILED, 2429, WM_SOCKET_CONNECTION_EVENT, "channel name (not owned) or 0", "a channel failed, or all did") \
    CODE(SOCKET_ALL_CLOSED, 2430, WM_SOCKET_CONNECTION_EVENT, "0", "every channel has been reported closed") \
    CODE(SOCKET_NO_SESSION, 2434, WM_SOCKET_CONNECTION_EVENT, "0", "no channel has a live session any more") \
    CODE(SOCKET_HOST_LOST, 2444, WM_SOCKET_CONNECTION_EVENT, "0", "the phone host was lost") \
    CODE(SOCKET_CLIENT_VERSION, 2454, WM_SOCKET_CONNECTION_EVENT, "the companion app's version code", "a channel received the app's version") \
    MESSAGE(WM_ADB_DEVICE_EVENT, 2525, "owned AdbDevicePtr, owned DeviceShellInfo (code 30), a number or 0", "USB phone manager event; wParam a device-state code of adb_device.h") \
    MESSAGE(WM_DEVICE_SHELL, 2574, "owned DeviceShellInfo", "the phone's frame picture was chosen") \
    MESSAGE(WM_RECONNECT_PHONE, 2575, "0", "reconnect the phone; wParam 1 (the user says it is connected): only when adb lists it, else the offline wizard") \
    MESSAGE(WM_DEVICE_BREAK, 2576, "0", "the user disconnects the phone") \
    MESSAGE(WM_DRIVER_INSTALLED, 2577, "0", "a driver was installed; wait for it and go on with the phone") \
    MESSAGE(WM_CLIENT_APP_UPDATE, 2227, "0", "companion-app update; wParam CLIENT_APP_UPDATE_START") \
    CODE(CLIENT_APP_UPDATE_START, 2625, WM_CLIENT_APP_UPDATE, "0", "start the companion-app update") \
    MESSAGE(WM_START_WIFI_CONNECTION, 3124, "0", "the pairing server has the phone's address; start the Wi-Fi link") \
    MESSAGE(ASYNC_UM_MEDIA_COUNT_CHANGED, 19037, "0", "a media count changed; wParam the page's message id (2784, 2794, 2804, 2814)") \
    MESSAGE(ASYNC_UM_PHONE_INFO_READY, 19156, "0", "the phone's information was read") \
    MESSAGE(ASYNC_UM_SHOW_CONNECT_WIZARD, 19043, "0", "an action needs a phone and none is connected; wParam 1 after the connection error") \
    MESSAGE(ASYNC_UM_PHONE_NO_SPACE, 19145, "0", "the companion app could not be installed: no space") \
    MESSAGE(ASYNC_UM_PHONE_CONNECTION_PROBLEM, 19146, "0", "the companion app could not be installed") \
    MESSAGE(ASYNC_UM_CONNECTING_DIALOG, 20034, "0", "show or close the connecting dialog; wParam a CONNECTING_DIALOG_ code") \
    CODE(CONNECTING_DIALOG_SHOW, 20035, ASYNC_UM_CONNECTING_DIALOG, "0", "show the connecting dialog") \
    CODE(CONNECTING_DIALOG_CLOSE, 20036, ASYNC_UM_CONNECTING_DIALOG, "0", "close the connecting dialog")

// The ASYNC_UM_ prefix does not tell the kind of an entry: ASYNC_UM_SMS_ADDED is a code that
// travels in the wParam of WM_SMS_EVENT, while ASYNC_UM_IMPORT_SMS_CLOSE is a message of its own.
// The payload text decides the cleanup: ASYNC_UM_SMS_ADDED hands over only the vector, whose
// records still belong to the cache, but ASYNC_UM_SMS_SEND_QUEUED hands over the records too.
// Treating both alike would either delete cached records or leak queued ones.
#define KESTO_PHONEDATA_MESSAGES(MESSAGE, CODE) \
    MESSAGE(WM_SMS_EVENT, 2744, "see the code", "SMS cache and SMS windows; wParam an ASYNC_UM_SMS_ code") \
    CODE(ASYNC_UM_SMS_LIST_CHANGED, 18225, WM_SMS_EVENT, "1 list complete, 0 intermediate page", "reload the SMS list") \
    CODE(ASYNC_UM_SMS_ADDED, 18226, WM_SMS_EVENT, "owned std::vector<SmsInfo*> (the records stay in the cache)", "a sync push added messages") \
    CODE(ASYNC_UM_SMS_REMOVED, 18227, WM_SMS_EVENT, "owned std::vector<int32_t> of cache indexes", "a sync push removed messages") \
    CODE(ASYNC_UM_SMS_SEND_QUEUED, 18228, WM_SMS_EVENT, "owned std::vector<SmsInfo*>, records included", "messages queued for sending") \
    CODE(ASYNC_UM_SMS_SENT_STATUS, 18229, WM_SMS_EVENT, "owned SmsSentStatus", "a message was sent or failed") \
    CODE(ASYNC_UM_SMS_DELETE_FINISHED, 18230, WM_SMS_EVENT, "the delete task (not owned)", "the phone confirmed the last deletion") \
    CODE(ASYNC_UM_SMS_EXPORT_SELECTED, 18234, WM_SMS_EVENT, "owned text: CSV path", "export the selected messages") \
    CODE(ASYNC_UM_SMS_EXPORT_ALL, 18235, WM_SMS_EVENT, "owned text: CSV path", "export all messages") \
    CODE(ASYNC_UM_SMS_RESTORE_STOP, 18237, WM_SMS_EVENT, "0", "a restore window closed: stop the restore and refresh") \
    CODE(ASYNC_UM_SMS_IMPORT_FAILED, 18240, WM_SMS_EVENT, "failure code 1, 2 or 3", "the SMS import failed") \
    MESSAGE(ASYNC_UM_IMPORT_SMS_CLOSE, 18236, "0", "close the SMS import window") \
    MESSAGE(ASYNC_UM_IMPORT_SMS_PROGRESS, 18238, "owned RestoreProgress", "SMS import progress") \
    MESSAGE(WM_CONTACTS_EVENT, 2754, "see the code", "contacts manager and contacts windows; wParam a CONTACT(S)_ code") \
    CODE(CONTACTS_ADDED_TO_CACHE, 18326, WM_CONTACTS_EVENT, "owned std::vector<int32_t> of raw ids", "contacts were added to the cache") \
    CODE(CONTACTS_DELETED, 18334, WM_CONTACTS_EVENT, "owned ContactsDeleteResponse", "the phone answered a delete") \
    CODE(CONTACT_ADD_APPLIED, 18335, WM_CONTACTS_EVENT, "raw id, -1 on a failed reply", "an added contact was applied") \
    CODE(CONTACT_EDIT_APPLIED, 18336, WM_CONTACTS_EVENT, "raw id, -1 on a failed reply", "an edited contact was applied") \
    CODE(CONTACTS_SYNC_REBUILDING, 18337, WM_CONTACTS_EVENT, "0", "a sync is about to rebuild the cache") \
    CODE(CONTACTS_SYNC_FINISHED, 18338, WM_CONTACTS_EVENT, "0, 1 when incomplete", "a contacts sync ended") \
    CODE(CONTACT_GROUP_ADDED, 18339, WM_CONTACTS_EVENT, "group id", "a group was added") \
    CODE(CONTACT_GROUP_FAILED, 18340, WM_CONTACTS_EVENT, "1 or 2", "adding a group failed") \
    CODE(CONTACTS_EXPORT_SELECTED, 18344, WM_CONTACTS_EVENT, "owned text: target path", "export the selected contacts") \
    CODE(CONTACTS_EXPORT_ALL, 18345, WM_CONTACTS_EVENT, "owned text: target path", "export all contacts") \
    CODE(CONTACTS_RESTORE_STOP, 18347, WM_CONTACTS_EVENT, "0", "an import or restore window closed: stop the restore") \
    CODE(CONTACTS_IMPORT_FAILED, 18348, WM_CONTACTS_EVENT, "result code", "the contacts import failed") \
    CODE(CONTACT_GROUP_DIALOG_CLOSED, 18355, WM_CONTACTS_EVENT, "0", "the group dialog closed") \
    MESSAGE(ASYNC_UM_IMPORT_CONTACTS_CLOSE, 18346, "0", "close the contacts import window") \
    MESSAGE(ASYNC_UM_IMPORT_CONTACTS_PROGRESS, 18349, "owned RestoreProgress", "contacts import progress") \
    MESSAGE(ASYNC_UM_CONTACT_PHOTO_EDITED, 18354, "owned text: new photo path, empty when deleted", "the contact photo editor closed") \
    MESSAGE(ASYNC_UM_CONTACT_PICTURE_DECODED, 18357, "owned DecodedPictureResult", "the photo dialog's worker decoded (or refused) a picture file") \
    MESSAGE(ASYNC_UM_CUSTOM_LABEL_REQUEST, 18356, "the combo box (not owned)", "open the custom label dialog") \
    MESSAGE(WM_APPS_EVENT, 2734, "0", "apps page; wParam APPS_LIST_REQUESTED") \
    CODE(APPS_LIST_REQUESTED, 18140, WM_APPS_EVENT, "0", "the apps sync asked the phone for its list") \
    MESSAGE(WM_FILE_MANAGER_EVENT, 2774, "see the code", "file manager page; wParam a FILE_ code") \
    CODE(FILE_LIST_RESPONSE, 18525, WM_FILE_MANAGER_EVENT, "owned CFileListResponse copy", "a file list arrived") \
    CODE(FILE_LIST_META, 18526, WM_FILE_MANAGER_EVENT, "owned std::string: the reply's meta", "the folder of a file list reply") \
    CODE(FILE_NEW_FOLDER_FAILED, 18534, WM_FILE_MANAGER_EVENT, "0", "creating a folder failed") \
    CODE(FILE_PASTE_FAILED, 18535, WM_FILE_MANAGER_EVENT, "0", "a paste failed") \
    CODE(FILE_DELETE_FAILED, 18536, WM_FILE_MANAGER_EVENT, "0", "a deletion failed") \
    CODE(FILE_TRANSFER_PROGRESS, 18537, WM_FILE_MANAGER_EVENT, "owned FileTransferProgress", "an import or export progressed") \
    MESSAGE(WM_PICTURE_EVENT, 2784, "see the code", "pictures page; also the page's number in ASYNC_UM_MEDIA_COUNT_CHANGED") \
    CODE(ASYNC_UM_PICTURE_LIST_UPDATED, 18625, WM_PICTURE_EVENT, "0", "show the picture list") \
    CODE(ASYNC_UM_PICTURE_ICON_UPDATED, 18626, WM_PICTURE_EVENT, "owned pair of texts: file name, thumbnail path", "a thumbnail is ready") \
    CODE(ASYNC_UM_PICTURE_LIST_END, 18627, WM_PICTURE_EVENT, "0", "the picture list ended") \
    CODE(ASYNC_UM_PICTURE_REQUEST_PICTURE_LIST, 18628, WM_PICTURE_EVENT, "0", "ask for the picture list again") \
    CODE(ASYNC_UM_EXPORT_STARTED, 2824, 0, "0", "a media page's export started") \
    MESSAGE(WM_MUSIC_EVENT, 2794, "see the code", "music page; also the page's number in ASYNC_UM_MEDIA_COUNT_CHANGED") \
    CODE(ASYNC_UM_MUSIC_LIST_UPDATED, 18725, 0, "owned batch of songs", "a batch of songs arrived (music and music centre pages)") \
    MESSAGE(ASYNC_UM_MUSIC_LIST_END, 18727, "0", "the music list ended; wParam the page's message id (2794 or 2826)") \
    MESSAGE(WM_VIDEO_EVENT, 2804, "see the code", "videos page; also the page's number in ASYNC_UM_MEDIA_COUNT_CHANGED") \
    CODE(ASYNC_UM_VIDEO_LIST_UPDATED, 18825, WM_VIDEO_EVENT, "0", "show the video list") \
    CODE(ASYNC_UM_VIDEO_ICON_UPDATED, 18826, WM_VIDEO_EVENT, "owned pair of texts: file name, thumbnail path", "a thumbnail is ready") \
    MESSAGE(ASYNC_UM_VIDEO_LIST_END, 18827, "0", "the video list ended; wParam the page's message id (2804)") \
    MESSAGE(WM_BOOK_EVENT, 2814, "0", "books page; its number in ASYNC_UM_MEDIA_COUNT_CHANGED") \
    MESSAGE(WM_MUSIC_CENTER_EVENT, 2826, "see the code", "music centre page") \
    CODE(MUSIC_RINGTONE_SET, 18134, WM_MUSIC_CENTER_EVENT, "0", "the phone set the ringtone") \
    CODE(MUSIC_MENU_COMMAND, 19045, WM_MUSIC_CENTER_EVENT, "owned text: the menu item's name", "a song's context-menu item was chosen") \
    CODE(MUSIC_LISTEN, 19046, WM_MUSIC_CENTER_EVENT, "owned DownloadTaskInfo", "a web page asks to play a song") \
    CODE(MUSIC_PLAY_OPENED, 19048, WM_MUSIC_CENTER_EVENT, "owned play request", "the play thread opened a song") \
    CODE(MUSIC_ALBUM_LOADED, 19049, WM_MUSIC_CENTER_EVENT, "owned play request", "the album thread stored (or failed to store) a song's picture") \
    CODE(MUSIC_CENTRE_DELETE_ANSWERED, 19246, WM_MUSIC_CENTER_EVENT, "0", "the phone answered an offline song's deletion: ask for the list again") \
    MESSAGE(ASYNC_UM_TRANSFER_FINISHED, 19026, "0, or TRANSFER_FAILED", "a file transfer of a listener ended") \
    CODE(TRANSFER_FAILED, 19030, ASYNC_UM_TRANSFER_FINISHED, "(the lParam value itself)", "the export failed and was cancelled") \
    MESSAGE(ASYNC_UM_STOP_WAITING, 19027, "0", "an export without listener ended: stop the waiting animation")

// Under one message the nature of lParam changes with the code: WM_APP_DOWNLOAD_EVENT carries an
// owned DownloadTaskInfo for DOWNLOADED_TASK_SUCCEEDED but a plain category number for
// DOWNLOADED_LIST_LOADED, so wParam has to be looked at before lParam is taken for a pointer.
// DOWNLOAD_TICK may carry 0, and for DOWNLOAD_STATUS_SHOW lParam is only a flag. A code's number
// does not reveal its message either: 20054 belongs to 2764, although 20044 and 20065 around it
// belong to 2924. The third argument decides.
#define KESTO_SERVICE_MESSAGES(MESSAGE, CODE) \
    MESSAGE(ASYNC_UM_APP_LIST_LOADED, 18125, "0", "the app list was (re)loaded") \
    MESSAGE(ASYNC_UM_APP_INSTALL_QUEUED, 18126, "owned std::string: package", "a local APK's record entered the list") \
    MESSAGE(ASYNC_UM_APP_ITEM_REMOVED, 18127, "owned std::string: package", "a record left the list") \
    MESSAGE(ASYNC_UM_APP_PACKAGE_ADDED, 18128, "owned std::string: package", "the phone reported a new package") \
    MESSAGE(ASYNC_UM_APP_UNINSTALL_STARTED, 18129, "owned std::string: package", "an uninstall started") \
    MESSAGE(ASYNC_UM_APP_UNINSTALLED, 18130, "owned std::string: package", "a package was uninstalled") \
    MESSAGE(ASYNC_UM_APP_UNINSTALL_FAILED, 18131, "owned std::string: package", "an uninstall failed") \
    MESSAGE(ASYNC_UM_SECOND_INSTANCE, 18132, "0", "a second instance was started") \
    MESSAGE(ASYNC_UM_APP_UPGRADE_INFO, 18133, "0", "upgrade information arrived") \
    MESSAGE(ASYNC_UM_APP_STATUS_CHANGED, 18135, "owned std::string: package", "a record's status changed") \
    MESSAGE(ASYNC_UM_APP_ERROR, 18136, "owned std::wstring: text for the user", "an app job failed") \
    MESSAGE(ASYNC_UM_APP_ICON_READY, 18137, "owned std::string: package", "an icon was written") \
    MESSAGE(ASYNC_UM_APP_ONE_KEY_UPDATE, 18138, "0", "update every upgradable app") \
    MESSAGE(ASYNC_UM_SHOW_UPGRADABLE_APPS, 18139, "0", "show the upgradable apps") \
    MESSAGE(ASYNC_UM_APP_SHOW_NOTICE, 18141, "0", "the phone answered an install or uninstall request") \
    MESSAGE(ASYNC_UM_APP_UPGRADE_FAILED, 18142, "owned std::wstring: text for the user", "an upgrade the summary page asked failed") \
    MESSAGE(ASYNC_UM_APP_UPDATES_CHANGED, 19147, "number of upgradable apps", "the upgradable apps changed") \
    MESSAGE(ASYNC_UM_APP_UPGRADE_QUERY_FAILED, 21140, "0", "the upgrade query failed") \
    MESSAGE(WM_APP_DOWNLOAD_EVENT, 2764, "see the code", "download and app-list events for the download pages") \
    CODE(DOWNLOAD_DIALOG_DOWNLOADED_CHANGED, 18436, WM_APP_DOWNLOAD_EVENT, "0", "the downloaded counts changed") \
    CODE(DOWNLOAD_TICK, 18437, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo or 0", "the download tick") \
    CODE(DOWNLOADED_TASK_SUCCEEDED, 18445, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "a download of the page's category succeeded") \
    CODE(DOWNLOADED_TASK_LISTED, 18446, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "a downloaded item for the page's list") \
    CODE(APP_DOWNLOAD_APPS_LOADED, 18447, WM_APP_DOWNLOAD_EVENT, "0", "the phone's app list was loaded") \
    CODE(DOWNLOADED_MUSIC_SUCCEEDED, 18448, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "a song download succeeded") \
    CODE(DOWNLOADED_LIST_LOADED, 18455, WM_APP_DOWNLOAD_EVENT, "category code", "the downloaded list was loaded") \
    CODE(DOWNLOAD_NOTIFY_DONE, 18456, WM_APP_DOWNLOAD_EVENT, "category code", "a completion notice was answered") \
    CODE(DOWNLOADED_TASK_ICON, 18457, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "a downloaded item's icon is ready") \
    CODE(INSTALL_TASK_WAITING, 18465, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "an install is waiting") \
    CODE(INSTALL_TASK_STARTED, 18466, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "an install started") \
    CODE(INSTALL_TASK_SUCCEEDED, 18467, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "an install succeeded") \
    CODE(INSTALL_TASK_ABORTED, 18468, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "an install was aborted") \
    CODE(INSTALL_TASK_FAILED, 18469, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "an install failed") \
    CODE(DOWNLOADED_REFRESH_INSTALL_STATES, 18475, WM_APP_DOWNLOAD_EVENT, "category code", "refresh the install states") \
    CODE(APP_DOWNLOAD_PACKAGE_ADDED, 18485, WM_APP_DOWNLOAD_EVENT, "owned std::string: package", "a package was added") \
    CODE(APP_DOWNLOAD_PACKAGE_REMOVED, 18486, WM_APP_DOWNLOAD_EVENT, "owned std::string: package", "a package was uninstalled") \
    CODE(APP_DOWNLOAD_PACKAGE_ADDED_ITEM, 18496, WM_APP_DOWNLOAD_EVENT, "owned std::string: package", "a package was added (item)") \
    CODE(APP_DOWNLOAD_PACKAGE_REMOVED_ITEM, 18497, WM_APP_DOWNLOAD_EVENT, "owned std::string: package", "a package was uninstalled (item)") \
    CODE(DOWNLOADED_MUSIC_LIST_LOADED, 18498, WM_APP_DOWNLOAD_EVENT, "0", "the downloaded songs were loaded") \
    CODE(DOWNLOADED_MUSIC_LISTED, 18499, WM_APP_DOWNLOAD_EVENT, "owned DownloadTaskInfo", "a downloaded song for the list") \
    CODE(DOWNLOADED_MUSIC_PUSH_PROGRESS, 18500, WM_APP_DOWNLOAD_EVENT, "owned FileTransferProgress", "a song push progressed") \
    CODE(DOWNLOADED_MUSIC_PUSH_TOLD_BY_MAIN, 18501, WM_APP_DOWNLOAD_EVENT, "0", "songs the user pushed reached the phone after the phone's going closed their progress window") \
    CODE(DOWNLOAD_DIALOG_DOWNLOADING_CHANGED, 20054, WM_APP_DOWNLOAD_EVENT, "0", "the downloading count changed") \
    MESSAGE(WM_DOWNLOAD_TASK_STATUS, 2924, "see the code", "the downloading page's task events") \
    CODE(DOWNLOADING_TASK_CREATED, 20025, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task was created") \
    CODE(DOWNLOADING_TASK_WAITING, 20026, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task waits") \
    CODE(DOWNLOADING_TASK_STARTED, 20027, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task started") \
    CODE(DOWNLOADING_TASK_PROGRESS, 20028, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task progressed") \
    CODE(DOWNLOADING_TASK_SUCCEEDED, 20029, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task completed") \
    CODE(DOWNLOADING_TASK_FAILED, 20030, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task failed") \
    CODE(DOWNLOADING_TASK_STATUS_CHANGED, 20031, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task's status changed") \
    CODE(DOWNLOADING_TASK_CANCELED, 20032, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task was cancelled") \
    CODE(DOWNLOADING_TASK_ICON, 20033, WM_DOWNLOAD_TASK_STATUS, "owned DownloadTaskInfo", "a task's icon is ready") \
    CODE(DOWNLOADING_LIST_LOADED, 20044, WM_DOWNLOAD_TASK_STATUS, "0", "the unfinished tasks were loaded") \
    CODE(DOWNLOAD_STATUS_SHOW, 20065, WM_DOWNLOAD_TASK_STATUS, "non-null shows the progress, null hides it", "show the download progress") \
    CODE(DOWNLOAD_STATUS_REFRESH, 20066, WM_DOWNLOAD_TASK_STATUS, "0", "refresh the download count") \
    MESSAGE(WM_UPDATE_CHECK_RESULT, 2235, "0", "a newer build is offered") \
    MESSAGE(WM_UPDATE_DOWNLOAD_PROGRESS, 2236, "0", "installer download progress; wParam percent") \
    MESSAGE(WM_UPDATE_DOWNLOAD_FAILED, 2237, "0", "the installer download failed") \
    MESSAGE(WM_UPDATE_DOWNLOADED, 2238, "0", "the installer file is complete") \
    MESSAGE(WM_UPDATE_INSTALL_FAILED, 2239, "0", "the installer cannot be started") \
    MESSAGE(WM_SHOW_DRIVER_DIALOG, 2244, "0 (wParam: the phone's device record)", "open the driver dialog for a phone") \
    MESSAGE(WM_DRIVER_QUERY_FAILED, 2245, "0 (wParam: 0 no network, 1 bad answer, 2 no driver)", "the driver query found no package") \
    MESSAGE(WM_DRIVER_DOWNLOAD_START, 2246, "0", "a driver package download starts") \
    MESSAGE(WM_DRIVER_DOWNLOAD_PROGRESS, 2247, "0 (wParam: percent)", "driver download progress") \
    MESSAGE(WM_DRIVER_DOWNLOAD_FAILED, 2248, "0", "the driver download failed") \
    MESSAGE(WM_DRIVER_FILE_READY, 2249, "0", "the driver package is on disk") \
    MESSAGE(WM_DRIVER_INSTALL_RESULT, 2250, "0 (wParam: 1 installed, 2 failed, 0 nothing ran)", "driver install result") \
    MESSAGE(ASYNC_UM_PHONE_PROPERTIES, 19036, "owned PhoneInfoResponse copy", "the phone's properties for the summary page") \
    MESSAGE(ASYNC_UM_PHONE_INFO_COPY, 2825, "owned PhoneInfoResponse copy", "the phone's information for the main window") \
    MESSAGE(WM_ACCOUNT_STATE, 3034, "owned UserInfoResponse copy or 0", "the sign-in state changed; wParam an ACCOUNT_ code") \
    CODE(ACCOUNT_SIGNED_IN, 21125, WM_ACCOUNT_STATE, "owned cloud::UserInfoResponse copy", "a user signed in") \
    CODE(ACCOUNT_SIGNED_OUT, 21126, WM_ACCOUNT_STATE, "0", "the user signed out") \
    MESSAGE(WM_CLOUD_BACKUP_EVENT, 3035, "a number", "cloud backup and restore dialogs; wParam a CLOUD_ code") \
    CODE(CLOUD_BACKUP_FAILED, 21135, WM_CLOUD_BACKUP_EVENT, "failure kind 0 to 4", "a backup or restore step failed") \
    CODE(CLOUD_BACKUP_PROGRESS, 21137, WM_CLOUD_BACKUP_EVENT, "percent", "progress") \
    CODE(CLOUD_BACKUP_CLOSE, 21138, WM_CLOUD_BACKUP_EVENT, "0", "close the dialog") \
    CODE(CLOUD_BACKUP_FINISHED, 21139, WM_CLOUD_BACKUP_EVENT, "0", "the run finished") \
    CODE(CLOUD_BACKUP_RUNNING, 21141, WM_CLOUD_BACKUP_EVENT, "0", "the account passed: show the progress page") \
    CODE(CLOUD_CONTACTS_FOUND, 21142, WM_CLOUD_BACKUP_EVENT, "number of contacts", "the contacts label's count") \
    CODE(CLOUD_SMS_FOUND, 21143, WM_CLOUD_BACKUP_EVENT, "number of messages", "the SMS label's count")

// Some replies come without a payload: ASYNC_UM_RECOMMEND_LIST_READY and
// ASYNC_UM_THE_ONE_APP_READY carry none when wParam is 1, and ASYNC_UM_WARM_TIPS_LOADED may carry
// 0, so this has to be tested before anything is taken. Every entry here is a MESSAGE; the CODE
// parameter is there because KESTO_WINDOW_MESSAGES passes both macros to each list. A remark
// between entries must be a block comment: the backslashes join the lines before comments are
// removed, so a line comment would swallow the rest of the list.
#define KESTO_UI_MESSAGES(MESSAGE, CODE) \
    MESSAGE(ASYNC_UM_SHOW_OFFLINE_WIZARD, 19040, "0", "open the offline wizard") \
    MESSAGE(ASYNC_UM_SHOW_USB_DEBUG_WIZARD, 19041, "0", "open the USB debugging wizard") \
    MESSAGE(ASYNC_UM_CLOSE_WIZARDS, 19042, "0", "close every connection wizard") \
    MESSAGE(ASYNC_UM_SHOW_AUTH_WIZARD, 19144, "0", "open the authorisation wizard") \
    MESSAGE(ASYNC_UM_RECOMMEND_LIST_READY, 19148, "owned std::vector<RecommendAppInfo>; none with wParam 1 (no reply, no cache)", "the recommended apps arrived") \
    MESSAGE(ASYNC_UM_COMMENT_SUBMITTED, 19149, "1 accepted, 0 not", "a comment was submitted") \
    MESSAGE(ASYNC_UM_GREETING_INFO_READY, 19150, "owned reply", "the greeting arrived") \
    MESSAGE(ASYNC_UM_THE_ONE_APP_READY, 19151, "owned TheOneAppReply; none with wParam 1 (no reply, no cache)", "the featured app arrived") \
    MESSAGE(ASYNC_UM_MAIN_MENU_COMMAND, 19152, "wParam 0 about, 1 link .apk files, 2 feedback", "a main-menu item was chosen") \
    MESSAGE(ASYNC_UM_BATTERY_INFO, 19153, "owned DeviceMessage copy", "the phone's battery state") \
    MESSAGE(ASYNC_UM_COMMENT_LIST_LOADED, 19154, "owned reply", "the comments arrived") \
    MESSAGE(ASYNC_UM_FEEDBACK_SENT, 19157, "1 taken by the server, 0 not", "the feedback was sent") \
    MESSAGE(ASYNC_UM_LIKE_RESULT, 19155, "the like state, 0 or 1", "a like or like-state request was answered; wParam 100 success, 101 failure") \
    MESSAGE(ASYNC_UM_LOGIN_RESULT, 21127, "CLogin::Login's code, or -1", "a sign-in ended; wParam 0 done, 2 closed") \
    MESSAGE(ASYNC_UM_WARM_TIP_SAVED, 21128, "0", "the greeting was saved") \
    MESSAGE(ASYNC_UM_WARM_TIPS_LOADED, 21129, "owned std::string: the server's answer (wParam 100), or 0", "the greeting tips were loaded") \
    MESSAGE(ASYNC_UM_WARM_TIPS_SAVE_RESULT, 21130, "1 saved, 0 not", "the greeting tips were saved") \
    MESSAGE(ASYNC_UM_CONTACT_GROUP_PICKED, 21131, "0", "a contact group was picked") \
    MESSAGE(ASYNC_UM_INSTALL_STATUS, 21132, "owned DownloadTaskInfo", "the summary page's install status") \
    MESSAGE(ASYNC_UM_CLOSE_CONNECT_WIZARD, 21133, "0", "close the Wi-Fi pairing dialog") \
    MESSAGE(ASYNC_UM_SHOW_SETUP_QR_WIZARD, 21134, "1 from the pairing dialog, else 0", "open the QR set-up wizard") \
    MESSAGE(ASYNC_UM_SHOW_ERROR_DIALOG, 21136, "0", "show the error dialog") \
    /* sign-in dialog and user window */ \
    MESSAGE(ASYNC_UM_USER_DETAILS_READY, 21171, "owned cloud::UserInfo copy", "the user's details arrived for the user window")

// The main window's drop target and the progress window.
#define KESTO_NOTICE_MESSAGES(MESSAGE, CODE) \
    MESSAGE(UM_DRAG_ENTER, 19125, "0 (wParam: the drop record, sent)", "a drag enters a drop target") \
    MESSAGE(UM_DRAG_OVER, 19126, "0 (wParam: the drop record, sent)", "a drag moves over a drop target (also once before a drop)") \
    MESSAGE(UM_DROP, 19128, "0 (wParam: the drop record, sent)", "a drop on a drop target") \
    MESSAGE(UM_DRAG_LEAVE, 19129, "0 (sent)", "a drag leaves a drop target or is cancelled") \
    MESSAGE(ASYNC_UM_PROGRESS_REFRESH, 19130, "0", "the progress window shows its latest record")

// The main window's own messages to itself.
#define KESTO_MAINWND_MESSAGES(MESSAGE, CODE) \
    MESSAGE(ASYNC_UM_CONNECTION_CONTROLS, 19131, "0", "a connection worker's control change; wParam 1 status \"trying\" with both connect buttons disabled, 2 hide the error mark")

// The contacts page's own messages.
#define KESTO_CONTACTS_PAGE_MESSAGES(MESSAGE, CODE) \
    MESSAGE(ASYNC_UM_CONTACTS_DELETE_ENDED, 19132, "0", "the contacts deletion worker ended; wParam 1 every batch was sent, 0 one could not be")

// The media pages' own codes (pictures, videos, music).
#define KESTO_MEDIA_PAGE_MESSAGES(MESSAGE, CODE) \
    CODE(ASYNC_UM_VIDEO_DELETE_ANSWERED, 19133, WM_VIDEO_EVENT, "0", "the phone answered a video deletion: ask for the list again") \
    CODE(ASYNC_UM_MUSIC_DELETE_ANSWERED, 19134, WM_MUSIC_EVENT, "0", "the phone answered a song deletion: load the list again") \
    CODE(ASYNC_UM_MEDIA_PROGRESS, 19135, 0, "owned FileTransferProgress", "a media page's transfer progressed (wParam of the page's message)")

// The my-phone tab's summary page: what its link callbacks and screenshot workers hand to the UI
// thread (posted to the main window, whose page filters take them).
#define KESTO_MYPHONE_MESSAGES(MESSAGE, CODE) \
    MESSAGE(ASYNC_UM_PHONE_STORAGE, 19180, "owned PhoneInfoResponse copy", "the phone's storage figures for the summary page") \
    MESSAGE(ASYNC_UM_SCREENSHOT_READY, 19181, "owned std::wstring: the PNG file", "a screenshot was taken: the summary page shows it") \
    MESSAGE(ASYNC_UM_SCREENSHOT_NOTICE, 19182, "owned std::wstring: the notice", "a short notice over the screenshot")

// KestoApkUtils, a program of its own: its ids may repeat those of the main program.
#define KESTO_APKUTILS_MESSAGES(MESSAGE, CODE) \
    MESSAGE(WM_APK_INFO_READY, 2225, "owned ApkInfo", "the APK was read") \
    MESSAGE(WM_APK_INSTALL_STATUS, 2226, "owned std::wstring: the failure reason (wParam: a status code)", "the APK install's status") \
    MESSAGE(WM_APK_DEVICES_READY, 2228, "owned std::vector<std::wstring>: the serials", "the phones were listed at start-up") \
    MESSAGE(WM_APK_PRESENT, 2229, "0", "another start for the same APK: the window comes to the front")

// The lists follow each other without separators, since each row macro brings its own semicolon or
// comma. A new topic list has to be added here; left out, its entries would become neither
// constants nor table rows, and the duplicate check would not see them. The order of the lists is
// free, because values are plain numbers and the check sorts its copies. KestoApkUtils' ids are in
// the same table as the main program's, so its 2225 needs the exception in kSharedMessageValues,
// while 2226, 2228 and 2229 repeat nothing.
#define KESTO_WINDOW_MESSAGES(MESSAGE, CODE) \
    KESTO_LINK_MESSAGES(MESSAGE, CODE) \
    KESTO_PHONEDATA_MESSAGES(MESSAGE, CODE) \
    KESTO_SERVICE_MESSAGES(MESSAGE, CODE) \
    KESTO_UI_MESSAGES(MESSAGE, CODE) \
    KESTO_NOTICE_MESSAGES(MESSAGE, CODE) \
    KESTO_MAINWND_MESSAGES(MESSAGE, CODE) \
    KESTO_CONTACTS_PAGE_MESSAGES(MESSAGE, CODE) \
    KESTO_MEDIA_PAGE_MESSAGES(MESSAGE, CODE) \
    KESTO_MYPHONE_MESSAGES(MESSAGE, CODE) \
    KESTO_APKUTILS_MESSAGES(MESSAGE, CODE)
// clang-format on

namespace kesto {

// The listed message values run from 2225 to 21171, above Win32's WM_USER (1024) and below WM_APP
// (32768), the range left to a window class for its own messages. The check below does not test
// the range, so whoever adds a value has to keep to it.
#define KESTO_DECLARE_MESSAGE(name, value, payload, meaning) inline constexpr uint32_t name = value;
// Drops the message argument, so a code may be listed before its message or far from it:
// ASYNC_UM_VIDEO_DELETE_ANSWERED is in the media-page list, WM_VIDEO_EVENT in the phone-data list.
// Codes are signed and message ids unsigned, so a direct comparison of the two mixes signedness.
#define KESTO_DECLARE_CODE(name, value, message, payload, meaning) inline constexpr int32_t name = value;
// First expansion. It has to come before the table, whose code rows use the message constants by
// name. No semicolon follows, because each declaration ends with its own. The two helper macros
// are undefined right after, while the list macros stay defined for every file that includes the
// header.
KESTO_WINDOW_MESSAGES(KESTO_DECLARE_MESSAGE, KESTO_DECLARE_CODE)
#undef KESTO_DECLARE_MESSAGE
#undef KESTO_DECLARE_CODE

// Second names under which parts of the program know a message.
inline constexpr uint32_t WM_WAIT_DRIVER_READY = WM_DRIVER_INSTALLED;
// Defined from the listed constant and not as a number, so it follows when the value changes (now
// 18126). Such second names stay out of the list, where a row for them would count as a duplicate
// value. A switch cannot have a case for both names, as two equal labels do not compile.
inline constexpr uint32_t ASYNC_UM_APP_ADDED = ASYNC_UM_APP_INSTALL_QUEUED;
inline constexpr uint32_t ASYNC_UM_APP_REMOVED = ASYNC_UM_APP_ITEM_REMOVED;
// This is 18128, the phone's report of a new package. ASYNC_UM_APP_ADDED, 18126, only says that a
// local APK's record entered the list, so the two must not be swapped.
inline constexpr uint32_t ASYNC_UM_APP_INSTALLED = ASYNC_UM_APP_PACKAGE_ADDED;
// The payload is an owned std::wstring for the user, whereas the three app names above carry a
// package name as std::string; a shared handler must not take one type for the other.
inline constexpr uint32_t ASYNC_UM_APP_MESSAGE = ASYNC_UM_APP_ERROR;
inline constexpr uint32_t ASYNC_UM_SHOW_APP_NOTICE = ASYNC_UM_APP_SHOW_NOTICE;

// wParam of ASYNC_UM_MEDIA_COUNT_CHANGED: the message id of the page that must reload.
inline constexpr int32_t PAGE_PICTURES = WM_PICTURE_EVENT;
// The conversion to int32_t keeps the number, 2794, as the ids are far below the signed limit. The
// meaning texts of ASYNC_UM_MEDIA_COUNT_CHANGED and ASYNC_UM_MUSIC_LIST_END spell page ids out as
// digits, so changing a page's id means editing those strings too.
inline constexpr int32_t PAGE_MUSIC = WM_MUSIC_EVENT;
inline constexpr int32_t PAGE_VIDEOS = WM_VIDEO_EVENT;
// The music centre page has no constant in this group: its id 2826 occurs as a page number in
// ASYNC_UM_MUSIC_LIST_END, not in ASYNC_UM_MEDIA_COUNT_CHANGED.
inline constexpr int32_t PAGE_BOOKS = WM_BOOK_EVENT;

// One table row, filled by position from KESTO_MESSAGE_ROW and KESTO_CODE_ROW. Adding or
// reordering members means changing both macros with it; swapping two members of the same type,
// such as payload and meaning, would still compile and put the texts in the wrong places.
struct WindowMessageInfo {
    uint32_t value;
    // Views the string literal made from the entry's name, which lives as long as the program, so
    // a copied row stays valid.
    std::string_view name;
    uint32_t message;  // for a code: the message whose wParam carries it (0: several); 0 for a message
    // Needed besides `message`, because 0 there is ambiguous: WM_SMS_EVENT has 0 as a message,
    // ASYNC_UM_EXPORT_STARTED has 0 as a code that several pages share. This flag keeps the latter
    // out of the set of valid messages in the check.
    bool isCode;
    std::string_view payload;
    std::string_view meaning;
};

// #name turns the entry's name into a literal, so the text cannot drift from the constant: the
// entry WM_SMS_EVENT gives a row with 2744, its name, 0 and false, then the two texts. The comma
// after the last row is allowed in a braced list.
#define KESTO_MESSAGE_ROW(name, value, payload, meaning) {value, #name, 0, false, payload, meaning},
// `message` is a constant's name and becomes its value: the row of ASYNC_UM_SMS_ADDED holds 18226
// and, as its message, 2744. A misspelt message name fails to compile here; an existing name that
// belongs to a code gets through and is caught by the last loop of the check.
#define KESTO_CODE_ROW(name, value, message, payload, meaning) \
    {static_cast<uint32_t>(value), #name, message, true, payload, meaning},
// Second expansion of the same list. The array's size is deduced, so an entry is added without a
// count to keep up to date, and inline makes it one table for all files that include the header.
inline constexpr WindowMessageInfo kWindowMessageTable[] = {KESTO_WINDOW_MESSAGES(KESTO_MESSAGE_ROW, KESTO_CODE_ROW)};
#undef KESTO_MESSAGE_ROW
#undef KESTO_CODE_ROW

// Values that two entries share on purpose:
//   2225   the link's WM_SOCKET_CONNECTION_EVENT and KestoApkUtils' WM_APK_INFO_READY (two programs).
inline constexpr uint32_t kSharedMessageValues[] = {2225};

// True when no two entries share a value or a name, except values in `shared` (each of which must
// really be shared), and every code names a message of the table (or 0).
constexpr bool WindowMessageTableIsSound(std::span<const WindowMessageInfo> table,
                                         std::span<const uint32_t> shared) {
    // Sorted copies, so that equal values and names sit side by side: comparing every pair of a
    // table this size goes past the steps clang allows a constant expression.
    std::vector<uint32_t> values;
    // Ids of real messages only, kept apart from `values` so that the last loop can tell a message
    // from a code. Vectors work here because they are local: memory allocated during a constant
    // evaluation has to be freed before it ends.
    std::vector<uint32_t> messages;
    // Views compare by their characters, not their addresses, so equal names from two different
    // literals are still found.
    std::vector<std::string_view> names;
    for (const auto& e : table) {
        // Messages and codes go into one pool, so a code may not repeat a message's id, nor a code
        // of another message, even though they travel in different parameters. Apart from the
        // shared values, a number seen in a log or debugger thus points to one entry.
        values.push_back(e.value);
        names.push_back(e.name);
        if (!e.isCode) messages.push_back(e.value);
    }
    // All tests below rest on this sorting: duplicates are looked for among neighbours, and
    // equal_range and binary_search are right only on sorted ranges. The table itself keeps its
    // listed order.
    std::sort(values.begin(), values.end());
    std::sort(messages.begin(), messages.end());
    std::sort(names.begin(), names.end());
    auto isShared = [&](uint32_t value) { return std::find(shared.begin(), shared.end(), value) != shared.end(); };
    // Tests the exceptions themselves, so that a stale one cannot stay and hide a later clash. If
    // WM_APK_INFO_READY got another value, the build would fail until 2225 was taken out of
    // kSharedMessageValues.
    for (uint32_t s : shared) {
        // The run of entries equal to s; first equals last when no entry has the value.
        const auto [first, last] = std::equal_range(values.begin(), values.end(), s);
        // For 2225 the run is two long and passes; one or none fails. There is no upper limit, so
        // a third entry with a listed value would be accepted too.
        if (last - first < 2) return false;
    }
    // Starts at 1 and looks back, so an empty table or a single row needs no special case; size()
    // - 1 would wrap around at size 0.
    for (size_t i = 1; i < values.size(); ++i) {
        // For the sorted start 2225, 2225, 2226 the first step finds an equal pair that is listed
        // as shared, and the second finds two different values. A second 2744 would end the check
        // here with false.
        if (values[i] == values[i - 1] && !isShared(values[i])) return false;
    }
    // Names have no exceptions: entries that share a value still need names of their own. In the
    // program's list a repeated name already fails as a second definition of the constant, so this
    // test matters for other tables passed in.
    if (std::adjacent_find(names.begin(), names.end()) != names.end()) return false;
    for (const auto& e : table) {
        // A code with message 0 is let through, as it belongs to several page messages. Otherwise
        // the id must be that of a message: ASYNC_UM_SMS_ADDED passes because 2744 is among them,
        // while a code that named 18226, itself a code, would be refused.
        if (e.isCode && e.message != 0 && !std::binary_search(messages.begin(), messages.end(), e.message))
            return false;
    }
    return true;
}

// Evaluated anew in every source file that includes the header. The text speaks of shared ids and
// names, but the assertion also fails in two other cases: a value in kSharedMessageValues that
// fewer than two entries have, and a code whose message is not a MESSAGE entry. A value shared on
// purpose has to be added to that array, with its reason in the comment above it.
static_assert(WindowMessageTableIsSound(kWindowMessageTable, kSharedMessageValues),
              "two window messages share an id (or a name) that kSharedMessageValues does not list");

}  // namespace kesto
