#pragma once
// The phone of `phonesim --demo`: "Kesto演示手机" with 150 contacts (Chinese and Latin names, one
// to three numbers, groups 家人, 朋友 and 同事, a photo for every tenth) and 300 messages over 40
// numbers; the messages the PC sends come back through its sync, as a phone's outbox does.

#include <cstdint>
#include <string>

#include "phonesim/adb/adb_phone.h"
#include "phonesim/contacts/contacts_phone.h"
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

ContactsPhone DemoContacts();
void FillDemoMessages(SmsPhone& sms);
// The phone's storage as the file manager browses it: the usual folders below the SD root, with
// pictures, songs, a video, an APK and a document.
void FillDemoFiles(FileTreePhone& files, const std::string& sdRoot);
// The name the phone gives itself over adb.
// The phone-information reply names the demo phone, as its adb side does.
void NameDemoPhone(PhoneModel& model);
void DressDemoPhone(AdbPhone& phone);
// A 100 x 100 24-bit BMP portrait whose colours follow the contact's id.
std::string DemoPhoto(int32_t rawId);

}  // namespace kesto::phonesim
