#pragma once
// The phone of `phonesim --demo`: "Kesto演示手机" with 150 contacts (Chinese and Latin names, one
// to three numbers, groups 家人, 朋友 and 同事, a photo for every tenth) and 300 messages over 40
// numbers and the last 40 days; the messages the PC sends come back through its sync, as a phone's
// outbox does, dated when they were sent.

#include <cstdint>
#include <string>
#include <vector>

#include "phonesim/adb/adb_phone.h"
#include "phonesim/apps/apps_model.h"
#include "phonesim/contacts/contacts_phone.h"
#include "phonesim/demo/demo_storage.h"
#include "phonesim/files/file_tree_phone.h"
#include "phonesim/model/phone_model.h"
#include "phonesim/sms/sms_phone.h"

namespace kesto::phonesim {

inline constexpr const char* kDemoPhoneName = "Kesto演示手机";
inline constexpr int kDemoContacts = 150;
inline constexpr int kDemoMessages = 300;
inline constexpr int kDemoNumbers = 40;
inline constexpr int kDemoMediaDays = 14;
inline constexpr const char* kDemoSdRoot = "/storage/sdcard0";  // the storage reply's "sd_root"
// The chat service the demo contacts' IM accounts are of: one of the demo's own, named as such.
inline constexpr const char* kDemoImService = "Kesto聊天";

ContactsPhone DemoContacts();
void FillDemoMessages(SmsPhone& sms);
// The phone's storage as the file manager browses it: the usual folders below the SD root, two
// documents, and every file the model holds there (the media's pictures, videos and songs).
void FillDemoFiles(DemoStorage& storage, const std::string& sdRoot);
// What the phone counts on it, for the phone-information reply.
struct DemoCounts {
    int pictures = 0;
    int videos = 0;
    int songs = 0;
    int apps = 0;
};
inline constexpr int kDemoRamKb = 1907584;  // 2 GB less what the kernel keeps
// The phone-information reply names the demo phone, as its adb side does, with its memory (KB)
// and its counts.
void NameDemoPhone(PhoneModel& model, const DemoCounts& counts);
// The name the phone gives itself over adb; its framebuffer shows the home screen.
void DressDemoPhone(AdbPhone& phone);
// The phone's apps: ten user apps (one moved to the SD card) and ten system apps, with sizes,
// versions, install times and icons.
void FillDemoApps(AppsModel& apps);
// A 72 x 72 PNG app icon: a rounded square of that colour (0xRRGGBB) with one of four white glyphs.
std::string DemoAppIcon(uint32_t rgb, int shape);
// The icons' colours, in the order of the apps.
std::vector<uint32_t> DemoAppColours();

// The screen the demo phone shows: a home screen of kDemoScreenWidth x kDemoScreenHeight RGBA
// pixels (a gradient wallpaper, the status bar, a large clock, app tiles, the dock and the
// navigation bar), drawn once.
inline constexpr uint32_t kDemoScreenWidth = 720;
inline constexpr uint32_t kDemoScreenHeight = 1280;
Framebuffer DemoHomeScreen();

// A 100 x 100 24-bit BMP portrait whose colours follow the contact's id.
std::string DemoPhoto(int32_t rawId);

}  // namespace kesto::phonesim
