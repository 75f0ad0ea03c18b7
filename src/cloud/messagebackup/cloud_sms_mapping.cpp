/*
 * Turns an SMS record of the phone into a cloud message and back. ToCloudMessage fills the
 * message's own elements and adds the text extInfo, lines of "key:value"; FromCloudMessage reads
 * those lines first and falls back on the elements for address, date and type. SMS texts are
 * GB18030 and cloud texts UTF-8, so the encoding changes at this border and nowhere else in the
 * conversion. The time helpers work in the local zone of the process, and LocalToEpoch keeps the
 * last UTC offset it met for each thread.
 */
#include "cloud/messagebackup/cloud_sms_mapping.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/os/encoding.h"

namespace kesto::cloud {
namespace {

using platform::Charset;

std::string AnsiToUtf8(const std::string& text) {
    return platform::EncodeFromWide(platform::DecodeToWide(text, Charset::Gb18030), Charset::Utf8);
}
std::string Utf8ToAnsi(std::string_view text) { return platform::Transcode(text, Charset::Utf8, Charset::Gb18030); }

// Takes the leading number and ignores what follows: "12.9" gives 12, "7x" gives 7, and a text
// without a number gives 0. Values beyond int are clamped before the cast, which would be
// undefined for them, so "3000000000" gives 2147483647.
int AsInt(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || !std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month indexes the table and must be 1 to 12; LocalToEpoch tests it earlier in the same
// condition.
int DaysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(int year, int month, int day) {
    // The year is taken to begin in March, so a leap day falls at its end, and January and
    // February belong to the year before. For 1970-01-01 y is 1969, era 4, yearOfEra 369,
    // dayOfYear 306 and dayOfEra 135080; 4 * 146097 + 135080 - 719468 is 0.
    const long long y = year - (month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March,
    // 31 for April, 61 for May.
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

// The statuses 0, 32, 64 and -1 survive a backup and restore through ToSmsStatus: 0 goes out as 6,
// 32 as 2, 64 as 3, and -1 as 0, which is read back as -1. Any other status also goes out as 0 and
// so returns as -1.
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

// Milliseconds are dropped here, which is why ToCloudMessage also sends FormatMillis. The result
// depends on the zone: at UTC+8, 0 gives "19700101080000".
std::string CloudSmsMapping::FormatTime(double sentDate) {
    const std::time_t seconds = static_cast<std::time_t>(sentDate / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

// Cuts the text at fixed places: "20240229123005" gives year 2024, month 02, day 29 and 12:30:05.
// A part without digits reads as 0, and fields out of range are left to LocalToEpoch. The result
// is in whole seconds.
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
    const std::time_t seconds = LocalToEpoch(local);
    return seconds == static_cast<std::time_t>(-1) ? 0 : static_cast<double>(seconds) * 1000;
}

std::time_t CloudSmsMapping::LocalToEpoch(const std::tm& local) {
    // The offset of the last conversion is tried first; mktime starts from its last one as well.
    thread_local std::time_t lastOffset = 0;
    // Until a first conversion has succeeded, lastOffset holds no real offset and must not be
    // tried.
    thread_local bool haveOffset = false;
    const int year = local.tm_year + 1900;
    const int month = local.tm_mon + 1;
    // The shortcut below works only for fields that name a real date and time. Others, such as
    // month 13 or second 60, go to mktime, which carries them over into the next unit. The month
    // test must come before DaysInMonth.
    const bool plain = year >= 1 && year <= 9999 && month >= 1 && month <= 12 && local.tm_mday >= 1 &&
                       local.tm_mday <= DaysInMonth(year, month) && local.tm_hour >= 0 && local.tm_hour <= 23 &&
                       local.tm_min >= 0 && local.tm_min <= 59 && local.tm_sec >= 0 && local.tm_sec <= 59;
    if (!plain) {
        std::tm copy = local;
        return std::mktime(&copy);
    }
    // The wall-clock fields counted as if they were UTC.
    const std::time_t wall = static_cast<std::time_t>(DaysFromCivil(year, month, local.tm_mday)) * 86400 +
                             local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    tzset();  // as mktime does: a zone changed since is seen
    if (haveOffset) {
        // The guess holds when that instant shows these very fields on the local clock: then it
        // is the instant mktime finds (a clock time that repeats at a change of offset has two,
        // and mktime too takes the one its guess gives first).
        const std::time_t guess = wall - lastOffset;
        std::tm back{};
        if (localtime_r(&guess, &back) && back.tm_year == local.tm_year && back.tm_mon == local.tm_mon &&
            back.tm_mday == local.tm_mday && back.tm_hour == local.tm_hour && back.tm_min == local.tm_min &&
            back.tm_sec == local.tm_sec)
            return guess;
    }
    // mktime rewrites the structure it is given, so it gets a copy.
    std::tm copy = local;
    copy.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&copy);
    if (seconds != static_cast<std::time_t>(-1)) {
        // At UTC+8 this is 28800, which the next call takes off its wall count. After a change of
        // offset the comparison above fails once, and this line stores the new value.
        lastOffset = wall - seconds;
        haveOffset = true;
    }
    return seconds;
}

// Writes the last six digits padded with zeros: 1234 becomes "0001234", while 1700000000123
// becomes "1700000" followed by "000123", the plain number.
std::string CloudSmsMapping::FormatMillis(double sentDate) {
    const long long millis = std::llround(sentDate);
    const bool negative = millis < 0;
    // The sign is removed in unsigned arithmetic because the smallest long long has no positive
    // counterpart.
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(millis) : millis;
    char text[64];
    std::snprintf(text, sizeof text, "%s%llu%06llu", negative ? "-" : "", magnitude / 1000000,
                  magnitude % 1000000);
    return text;
}

double CloudSmsMapping::TextToDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The line break after the last entry is needed too: both readers ignore a line that does not end
// in one.
std::string CloudSmsMapping::JoinExtInfo(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [key, value] : values) text += key + ":" + value + "\n";
    return text;
}

// The first colon ends the key, so a value may hold colons. For a repeated key the first value
// stays, as does one already in values.
void CloudSmsMapping::ParseExtInfo(const std::string& text, std::map<std::string, std::string>& values) {
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        values.emplace(line.substr(0, colon), line.substr(colon + 1));
    }
}

// The filter tests whole characters, so the text is decoded first; single bytes of a GB18030
// character say nothing about its validity in XML.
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
    // The end mark is split between its brackets and its last character: "a]]>b" leaves "a]]" in
    // one section and ">b" in the next. Starting again at at + 2 keeps that last character for the
    // next section.
    for (std::size_t at; (at = utf8.find("]]>", start)) != std::string::npos; start = at + 2) {
        out += utf8.substr(start, at + 2 - start) + "]]><![CDATA[";
    }
    out += utf8.substr(start) + "]]>";
    return out;
}

UniMsg CloudSmsMapping::ToCloudMessage(const phonedata::SmsInfo& sms, const std::string& account,
                                       const std::string& phoneNumber) {
    // The record holds just the other party's address. For a received message that is the sender
    // and phoneNumber the receiver; for every other type it is the reverse.
    const bool received = sms.type == 1;
    UniMsg message;
    message.usr = account;
    message.rcv = WrapCdata(AnsiToUtf8(received ? phoneNumber : sms.address));
    message.snd = WrapCdata(AnsiToUtf8(received ? sms.address : phoneNumber));
    // The filter expects GB18030, so it must run before the conversion to UTF-8, and the CDATA
    // wrapping comes last.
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
    // The keys of "extInfo" read back, each from its first line (as ParseExtInfo keeps them).
    enum Key { kAddress, kPerson, kSentDate, kProtocol, kType, kRepPath, kSubject, kCenter, kLocked, kKeys };
    static constexpr std::string_view kNames[kKeys] = {"address",  "person",           "sent_date",
                                                       "protocol", "type",             "rep_path_present",
                                                       "subject",  "service_center",   "locked"};
    // These views point into message.extInfo, so reading the lines copies nothing.
    std::string_view values[kKeys];
    bool present[kKeys] = {};
    const std::string_view ext = message.extInfo;
    std::size_t start = 0;
    for (std::size_t end; (end = ext.find('\n', start)) != std::string_view::npos; start = end + 1) {
        const std::string_view line = ext.substr(start, end - start);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, colon);
        for (int k = 0; k < kKeys; ++k) {
            if (key == kNames[k]) {
                if (!present[k]) values[k] = line.substr(colon + 1);
                present[k] = true;
                break;
            }
        }
    }
    // The fallback serves a missing key only; a key whose value is not a number gives 0.
    auto number = [&](Key key, int fallback) { return present[key] ? AsInt(std::string(values[key])) : fallback; };

    phonedata::SmsInfo sms;
    sms.id = 0;
    // Without the key the other party comes from the elements: the receiver of a sent message,
    // otherwise the sender.
    sms.address = Utf8ToAnsi(present[kAddress] ? values[kAddress]
                                               : std::string_view(message.drct == 1 ? message.rcv : message.snd));
    // The time element only counts when the exact milliseconds did not come along.
    sms.sentDate = present[kSentDate] ? TextToDouble(std::string(values[kSentDate])) : ParseTime(message.t);
    sms.read = message.rdFlg;
    sms.status = ToSmsStatus(message.state);
    // The service counts direction from its side: 2 arrived at the user, 1 was sent by the user.
    sms.type = number(kType, message.drct == 2 ? 1 : message.drct == 1 ? 2 : message.drct);
    sms.body = Utf8ToAnsi(message.ttl);
    sms.person = number(kPerson, sms.person);
    sms.protocol = number(kProtocol, sms.protocol);
    sms.replyPathPresent = number(kRepPath, sms.replyPathPresent);
    if (present[kSubject]) sms.subject = Utf8ToAnsi(values[kSubject]);
    if (present[kCenter]) sms.serviceCenter = Utf8ToAnsi(values[kCenter]);
    sms.locked = number(kLocked, sms.locked);
    return sms;
}

}  // namespace kesto::cloud
