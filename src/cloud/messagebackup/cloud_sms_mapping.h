#pragma once
// The conversion between the phone's SMS record and the cloud message, with the extension text
// "extInfo" that carries the SMS fields the cloud message has no element for.
//
// Integers are written in full decimal; characters outside the Basic Multilingual Plane (emoji)
// are kept; a text holding "]]>" is carried in consecutive CDATA sections; on restore, keys missing
// from "extInfo" leave the values taken from the message's own elements.

#include <ctime>
#include <map>
#include <string>

#include "cloud/messagebackup/nimbra_messages.h"
#include "phonedata/cache/sms_info.h"

namespace kesto::cloud {

class CloudSmsMapping {
public:
    static int ToCloudState(int status);
    static int ToSmsStatus(int state);
    // 14 digits of the local time of sentDate (ms).
    static std::string FormatTime(double sentDate);
    // 14 digits of a local time to ms (0 when it is not 14 characters or mktime refuses it).
    static double ParseTime(const std::string& text);
    // What mktime gives for `local` with tm_isdst -1, without its cost per call where the offset
    // of the last conversion holds.
    static std::time_t LocalToEpoch(const std::tm& local);
    // sentDate as whole milliseconds, at least seven digits.
    static std::string FormatMillis(double sentDate);
    static double TextToDouble(const std::string& text);
    static std::string JoinExtInfo(const std::map<std::string, std::string>& values);
    static void ParseExtInfo(const std::string& text, std::map<std::string, std::string>& values);
    // Drops characters XML 1.0 cannot carry (narrow ANSI text in and out).
    static std::string StripInvalidXmlChars(const std::string& text);
    // UTF-8 text as one or more CDATA sections.
    static std::string WrapCdata(const std::string& utf8);

    static UniMsg ToCloudMessage(const phonedata::SmsInfo& sms, const std::string& account,
                                 const std::string& phoneNumber);
    static phonedata::SmsInfo FromCloudMessage(const UniMsg& message);
};

}  // namespace kesto::cloud
