#include "cloud/messagebackup/cloud_sms_mapping.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "platform/os/encoding.h"

namespace kesto::cloud {
namespace {

using platform::Charset;

std::string AnsiToUtf8(const std::string& text) {
    return platform::EncodeFromWide(platform::DecodeToWide(text, Charset::Gb18030), Charset::Utf8);
}
std::string Utf8ToAnsi(const std::string& text) {
    return platform::EncodeFromWide(platform::DecodeToWide(text, Charset::Utf8), Charset::Gb18030);
}

int AsInt(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

int CloudSmsMapping::ToCloudState(int status) {
    switch (status) {
        case 0:
            return 6;
        case 32:
            return 2;
        case 64:
            return 3;
        default:
            return 0;
    }
}

int CloudSmsMapping::ToSmsStatus(int state) {
    switch (state) {
        case 2:
        case 4:
            return 32;
        case 3:
            return 64;
        case 5:
        case 6:
            return 0;
        default:
            return -1;
    }
}

std::string CloudSmsMapping::FormatTime(double sentDate) {
    const std::time_t seconds = static_cast<std::time_t>(sentDate / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

double CloudSmsMapping::ParseTime(const std::string& text) {
    if (text.size() != 14) return 0;
    auto part = [&text](std::size_t at, std::size_t length) {
        return std::atoi(text.substr(at, length).c_str());
    };
    std::tm local{};
    local.tm_year = part(0, 4) - 1900;
    local.tm_mon = part(4, 2) - 1;
    local.tm_mday = part(6, 2);
    local.tm_hour = part(8, 2);
    local.tm_min = part(10, 2);
    local.tm_sec = part(12, 2);
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<double>(seconds) * 1000;
}

std::string CloudSmsMapping::FormatMillis(double sentDate) {
    const long long millis = std::llround(sentDate);
    const bool negative = millis < 0;
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(millis) : millis;
    char text[64];
    std::snprintf(text, sizeof text, "%s%llu%06llu", negative ? "-" : "", magnitude / 1000000,
                  magnitude % 1000000);
    return text;
}

double CloudSmsMapping::TextToDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

std::string CloudSmsMapping::JoinExtInfo(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [key, value] : values) text += key + ":" + value + "\n";
    return text;
}

void CloudSmsMapping::ParseExtInfo(const std::string& text, std::map<std::string, std::string>& values) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        values.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
}

std::string CloudSmsMapping::StripInvalidXmlChars(const std::string& text) {
    if (text.empty()) return text;
    std::wstring wide = platform::DecodeToWide(text, Charset::Gb18030);
    std::wstring kept;
    kept.reserve(wide.size());
    for (wchar_t c : wide) {
        const auto u = static_cast<std::uint32_t>(c);
        if (u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD) ||
            (u >= 0x10000 && u <= 0x10FFFF)) {
            kept += c;
        }
    }
    return platform::EncodeFromWide(kept, Charset::Gb18030);
}

std::string CloudSmsMapping::WrapCdata(const std::string& utf8) {
    std::string out = "<![CDATA[";
    std::size_t start = 0;
    for (std::size_t at; (at = utf8.find("]]>", start)) != std::string::npos; start = at + 2) {
        out += utf8.substr(start, at + 2 - start) + "]]><![CDATA[";
    }
    out += utf8.substr(start) + "]]>";
    return out;
}

UniMsg CloudSmsMapping::ToCloudMessage(const phonedata::SmsInfo& sms, const std::string& account,
                                       const std::string& phoneNumber) {
    const bool received = sms.type == 1;
    UniMsg message;
    message.usr = account;
    message.rcv = WrapCdata(AnsiToUtf8(received ? phoneNumber : sms.address));
    message.snd = WrapCdata(AnsiToUtf8(received ? sms.address : phoneNumber));
    message.ttl = WrapCdata(AnsiToUtf8(StripInvalidXmlChars(sms.body)));
    message.drct = received ? 2 : 1;
    message.lType = 6001;
    message.t = FormatTime(sms.sentDate);
    message.mdType = "10000";
    message.dFlg = 1;
    message.rdFlg = sms.read;
    message.state = ToCloudState(sms.status);
    message.fwdFlg = 1;
    message.channel = "52954024";
    message.extInfo = JoinExtInfo({{"address", AnsiToUtf8(sms.address)},
                                   {"locked", std::to_string(sms.locked)},
                                   {"person", std::to_string(sms.person)},
                                   {"protocol", std::to_string(sms.protocol)},
                                   {"rep_path_present", std::to_string(sms.replyPathPresent)},
                                   {"sent_date", FormatMillis(sms.sentDate)},
                                   {"service_center", AnsiToUtf8(sms.serviceCenter)},
                                   {"subject", AnsiToUtf8(sms.subject)},
                                   {"type", std::to_string(sms.type)}});
    return message;
}

phonedata::SmsInfo CloudSmsMapping::FromCloudMessage(const UniMsg& message) {
    phonedata::SmsInfo sms;
    sms.id = 0;
    sms.address = Utf8ToAnsi(message.drct == 1 ? message.rcv : message.snd);
    sms.sentDate = ParseTime(message.t);
    sms.read = message.rdFlg;
    sms.status = ToSmsStatus(message.state);
    // The service counts direction from its side: 2 arrived at the user, 1 was sent by the user.
    sms.type = message.drct == 2 ? 1 : message.drct == 1 ? 2 : message.drct;
    sms.body = Utf8ToAnsi(message.ttl);
    std::map<std::string, std::string> ext;
    ParseExtInfo(message.extInfo, ext);
    auto has = [&ext](const char* key) { return ext.find(key) != ext.end(); };
    if (has("address")) sms.address = Utf8ToAnsi(ext["address"]);
    if (has("person")) sms.person = AsInt(ext["person"]);
    if (has("sent_date")) sms.sentDate = TextToDouble(ext["sent_date"]);
    if (has("protocol")) sms.protocol = AsInt(ext["protocol"]);
    if (has("type")) sms.type = AsInt(ext["type"]);
    if (has("rep_path_present")) sms.replyPathPresent = AsInt(ext["rep_path_present"]);
    if (has("subject")) sms.subject = Utf8ToAnsi(ext["subject"]);
    if (has("service_center")) sms.serviceCenter = Utf8ToAnsi(ext["service_center"]);
    if (has("locked")) sms.locked = AsInt(ext["locked"]);
    return sms;
}

}  // namespace kesto::cloud
