#pragma once
// One SMS of the phone as the cache database, the SMS processors, the SMS cache manager, the CSV
// export and the cloud message backup share it. Texts are narrow "ANSI" text (GB18030).
//
// Column of the sms table and JSON key of each field, in table order:
//   id (Id), address (Address), person (Person), date_sent (SentDate), protocol (Protocol),
//   read (Read), status (Status), type (Type), reply_path_present (RepPathParent),
//   subject (Subject), body (Content), service_center (ServiceCenter), locked (Locked).
// Never write the address, subject or body to the log.

#include <cstdint>
#include <string>

namespace kesto::phonedata {

struct SmsInfo {
    int32_t id = 0;       // the phone's SMS id (primary key)
    std::string address;  // the other party's number
    int32_t person = 0;
    double sentDate = 0;  // milliseconds since 1970-01-01 UTC, as the phone reports them
    int32_t protocol = 0;
    int32_t read = 0;     // 0 unread, 1 read
    int32_t status = -1;  // the phone's status; after a send, the send result
    int32_t type = 0;     // message box: 2 sent, 5 failed, 7 queued by the sending list
    int32_t replyPathPresent = 0;
    std::string subject;
    std::string body;
    std::string serviceCenter;
    int32_t locked = 0;

    bool operator==(const SmsInfo&) const = default;
};

// What the list request sends of each stored message (SmsListRequestJson): its id, sent date and
// read flag, read without the texts.
struct SmsListKey {
    SmsListKey() = default;
    SmsListKey(int32_t keyId, double keySentDate, int32_t keyRead)
        : sentDate(keySentDate), id(keyId), read(keyRead) {}

    double sentDate = 0;  // first: 16 bytes a key, not 24
    int32_t id = 0;
    int32_t read = 0;
};

}  // namespace kesto::phonedata
