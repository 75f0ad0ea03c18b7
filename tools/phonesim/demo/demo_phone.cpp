#include "phonesim/demo/demo_phone.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <cstring>
#include <sstream>

namespace kesto::phonesim {
namespace {

constexpr int kPhotoSide = 100;

void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string DemoPhoto(int32_t rawId) {
    const uint32_t rowBytes = kPhotoSide * 3;  // a multiple of 4: no row padding
    const uint32_t pixels = rowBytes * kPhotoSide;
    std::string bmp = "BM";
    PutLe(bmp, 54 + pixels, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 54, 4);
    PutLe(bmp, 40, 4);
    PutLe(bmp, kPhotoSide, 4);
    PutLe(bmp, kPhotoSide, 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 24, 2);
    for (int i = 0; i < 6; ++i) PutLe(bmp, 0, 4);
    const uint8_t hue = static_cast<uint8_t>(rawId * 47);
    for (int y = 0; y < kPhotoSide; ++y) {  // bottom row first
        for (int x = 0; x < kPhotoSide; ++x) {
            const int dx = x - 50, dy = y - 62, by = y - 12;
            const bool head = dx * dx + dy * dy < 22 * 22;
            const bool body = by < 30 && dx * dx < (40 - by) * (40 - by) && by >= 0;
            const bool figure = head || body;
            bmp.push_back(static_cast<char>(figure ? 0xF8 : 200 - hue / 4));  // blue
            bmp.push_back(static_cast<char>(figure ? 0xF8 : 160 + hue / 3));  // green
            bmp.push_back(static_cast<char>(figure ? 0xF8 : 120 + hue / 2));  // red
        }
    }
    return bmp;
}

ContactsPhone DemoContacts() {
    ContactsPhone phone = ContactsPhone::Generated(kDemoContacts, 3);
    phone.PutGroup(SimGroup{1, "家人"});
    phone.PutGroup(SimGroup{2, "朋友"});
    phone.PutGroup(SimGroup{3, "同事"});
    for (int32_t id = 10; id <= kDemoContacts; id += 10) {
        SimContact contact = ContactsPhone::GeneratedContact(id, 3);
        contact.photo = DemoPhoto(id);
        phone.Put(contact);
    }
    return phone;
}

void FillDemoMessages(SmsPhone& sms) {
    // As a phone's own sync does, the messages the PC sends come back as new messages of its outbox.
    SmsScript script;
    script.syncSends = true;
    sms.SetScript(script);
    sms.Generate(kDemoMessages, 3);
    for (SimSms message : sms.All()) {
        message.address = "1390000" + std::to_string(1000 + message.id % kDemoNumbers);
        sms.Put(message);
    }
}

void FillDemoFiles(FileTreePhone& files, const std::string& sdRoot) {
    for (const char* folder : {"/Android", "/Alarms", "/Documents", "/Movies"})
        files.AddFolder(sdRoot + folder);
    files.AddFile(sdRoot + "/DCIM/Camera/IMG_0001.jpg", 1834522, "image/jpeg");
    files.AddFile(sdRoot + "/DCIM/Camera/IMG_0002.jpg", 2210347, "image/jpeg");
    files.AddFile(sdRoot + "/Music/晴天.mp3", 4404019, "audio/mpeg");
    files.AddFile(sdRoot + "/Movies/VID_0001.mp4", 15728640, "video/mp4");
    files.AddFile(sdRoot + "/Download/kesto_demo.apk", 3145728, "application/vnd.android.package-archive");
    files.AddFile(sdRoot + "/Download/说明.txt", 1536, "text/plain");
}

void NameDemoPhone(PhoneModel& model) {
    Poco::JSON::Object::Ptr reply = Poco::JSON::Parser().parse(model.PhoneInfoReply()).extract<Poco::JSON::Object::Ptr>();
    reply->getObject("phone_info")->set("phone_model", std::string(kDemoPhoneName));
    std::ostringstream text;
    reply->stringify(text);
    model.SetPhoneInfoReply(text.str());
}

void DressDemoPhone(AdbPhone& phone) {
    phone.model = kDemoPhoneName;
    phone.productName = "kesto_demo";
    phone.SetProperty("ro.product.model", kDemoPhoneName);
    phone.SetFramebuffer(DemoHomeScreen());
}

}  // namespace kesto::phonesim
