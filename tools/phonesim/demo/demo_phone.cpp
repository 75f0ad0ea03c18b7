/*
 * Fills the demo phone's parts with made-up content. Contacts come from the seeded generator and
 * are then replaced by id in two passes, photos first, so that the second pass keeps a photo
 * already set. Messages are generated as well and then given numbers, dates and texts worked out
 * from their ids, with the dates counted back from the current time. The phone-information reply
 * is parsed, changed and written back as JSON, so the model must already hold one with its
 * phone_info and counts objects.
 */
#include "phonesim/demo/demo_phone.h"

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <chrono>
#include <cstring>
#include <sstream>

namespace kesto::phonesim {
namespace {

// The row size without padding and the figure's coordinates in DemoPhoto both depend on this
// value.
constexpr int kPhotoSide = 100;

// Appends the lowest bytes of the value, least significant first, at most 4. The file size 30054
// (0x7566) becomes 66 75 00 00.
void PutLe(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

std::string DemoPhoto(int32_t rawId) {
    const uint32_t rowBytes = kPhotoSide * 3;  // a multiple of 4: no row padding
    const uint32_t pixels = rowBytes * kPhotoSide;
    std::string bmp = "BM";
    // The headers take 14 + 40 = 54 bytes, which is also the offset of the pixels written two
    // fields further on.
    PutLe(bmp, 54 + pixels, 4);
    PutLe(bmp, 0, 4);
    PutLe(bmp, 54, 4);
    PutLe(bmp, 40, 4);
    PutLe(bmp, kPhotoSide, 4);
    // A positive height means that rows are stored from the bottom up.
    PutLe(bmp, kPhotoSide, 4);
    PutLe(bmp, 1, 2);
    PutLe(bmp, 24, 2);
    // The last 24 bytes of the 40-byte header; zeros mean no compression and no palette.
    for (int i = 0; i < 6; ++i) PutLe(bmp, 0, 4);
    // Wraps at 256: id 10 gives 470 - 256 = 214. As 47 is odd, ids less than 256 apart get
    // different hues.
    const uint8_t hue = static_cast<uint8_t>(rawId * 47);
    for (int y = 0; y < kPhotoSide; ++y) {  // bottom row first
        for (int x = 0; x < kPhotoSide; ++x) {
            // y grows upwards in the picture, so the head, centred at 62, sits above the
            // shoulders, which start at 12.
            const int dx = x - 50, dy = y - 62, by = y - 12;
            const bool head = dx * dx + dy * dy < 22 * 22;
            // The half-width shrinks from 40 at the base to 11 in the top row, where by is 29.
            const bool body = by < 30 && dx * dx < (40 - by) * (40 - by) && by >= 0;
            const bool figure = head || body;
            // Over all hues the background stays within a byte: blue 137 to 200, green 160 to 245,
            // red 120 to 247.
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
        // The seed must match the one given to Generated, or a different person would be stored
        // under this id.
        SimContact contact = ContactsPhone::GeneratedContact(id, 3);
        contact.photo = DemoPhoto(id);
        phone.Put(contact);
    }
    // The contacts listed first ("Brown Anna") hold every kind of field a contact can have.
    for (int32_t id = 1; id <= kDemoContacts; ++id) {
        // Dereferenced unchecked, relying on Generated having made every id from 1 to
        // kDemoContacts. This is a copy, so changes count only after Put.
        SimContact contact = *phone.Get(id);
        // The first name is compared with its leading space.
        if (contact.lastName != "Brown" || contact.firstName != " Anna") continue;
        if (contact.photo.empty()) contact.photo = DemoPhoto(id);
        contact.ims = {{0, "anna.brown." + std::to_string(id), kDemoImService, false}};
        contact.addresses = {{1, "北京市海淀区中关村大街 " + std::to_string(id) + " 号", "", false}};
        if (contact.organizations.empty()) contact.organizations = {{1, "绿叶科技", "", false}};
        contact.note = "大学同学";
        phone.Put(contact);
    }
    return phone;
}

void FillDemoMessages(SmsPhone& sms) {
    // As a phone's own sync does, the messages the PC sends come back as new messages of its outbox,
    // dated when they are sent.
    SmsScript script;
    script.syncSends = true;
    script.datedNow = true;
    sms.SetScript(script);
    sms.Generate(kDemoMessages, 3);
    static const char* const kBodies[] = {
        "您的验证码是 482913，5 分钟内有效，请勿告诉他人。", "明天下午三点的会改到 302 会议室。", "快递已放在楼下的邻里快递柜，取件码 6621。",
        "周末一起去爬山吗？", "晚上回家吃饭吗？我买了鱼。", "收到，谢谢！", "Meeting moved to 4pm, same room.",
        "本月话费账单 58.20 元，感谢您的使用。", "生日快乐！今天过得开心吗？", "到了给我回个电话。",
        "好的，我十分钟后到。", "您预约的体检时间为 12 月 20 日上午 8:30。"};
    // 300 messages over the last 40 days, the newest an hour ago.
    const double now = static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                               std::chrono::system_clock::now().time_since_epoch()).count());
    // 40 days over 300 messages is 11,520,000 ms, or 3.2 hours between neighbours.
    const double step = 40.0 * 86400000.0 / kDemoMessages;
    for (SimSms message : sms.All()) {
        // Adding 1000 keeps the ending at four digits, 1000 to 1039, so each number has 11 digits.
        message.address = "1390000" + std::to_string(1000 + message.id % kDemoNumbers);
        // The highest id is the newest: id 300 falls an hour ago, id 1 another 299 steps earlier,
        // almost 40 days.
        message.sentDate = now - 3600000.0 - (kDemoMessages - message.id) * step;
        // 7 shares no factor with the 12 texts, so any twelve consecutive ids use each text once.
        message.body = kBodies[(message.id * 7) % (sizeof kBodies / sizeof *kBodies)];
        sms.Put(message);
    }
}

void FillDemoFiles(DemoStorage& storage, const std::string& sdRoot) {
    // The names begin with a slash, so sdRoot is expected without one at its end.
    for (const char* folder : {"/Android", "/Alarms", "/Documents", "/Movies", "/Download"})
        storage.Tree().AddFolder(sdRoot + folder);
    storage.PutFile(sdRoot + "/Download/说明.txt",
                    "Kesto演示手机\n\n这是一部模拟的手机：文件、图片、视频和音乐都可以导入、导出和删除。\n");
    storage.PutFile(sdRoot + "/Documents/购物清单.txt", "牛奶 2 盒\n鸡蛋 1 盒\n苹果 1 斤\n面包\n");
    storage.ShowInTree(sdRoot);
}

void NameDemoPhone(PhoneModel& model, const DemoCounts& counts) {
    Poco::JSON::Object::Ptr reply = Poco::JSON::Parser().parse(model.PhoneInfoReply()).extract<Poco::JSON::Object::Ptr>();
    // The nested object is shared with the reply, so setting values here changes what is written
    // out below; fields not set keep their values.
    Poco::JSON::Object::Ptr info = reply->getObject("phone_info");
    info->set("phone_model", std::string(kDemoPhoneName));
    info->set("ram", kDemoRamKb);  // as the phone reads /proc/meminfo: KB
    Poco::JSON::Object::Ptr shown = reply->getObject("counts");
    // Contacts and messages are the fixed demo amounts; the other counts come from the caller.
    shown->set("contactC", kDemoContacts);
    shown->set("smsC", kDemoMessages);
    shown->set("picsC", counts.pictures);
    shown->set("videoC", counts.videos);
    shown->set("audioC", counts.songs);
    shown->set("appsC", counts.apps);
    std::ostringstream text;
    reply->stringify(text);
    // Until this call the model still gives its old reply.
    model.SetPhoneInfoReply(text.str());
}

void DressDemoPhone(AdbPhone& phone) {
    // The same name goes into the model field and the property, so that the two agree.
    phone.model = kDemoPhoneName;
    phone.productName = "kesto_demo";
    phone.SetProperty("ro.product.model", kDemoPhoneName);
    phone.SetFramebuffer(DemoHomeScreen());
}

}  // namespace kesto::phonesim
