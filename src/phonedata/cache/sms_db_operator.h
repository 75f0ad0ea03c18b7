#pragma once
// The sms table of the per-device cache database. Every operation takes DeviceDatabaseMutex,
// opens the current phone's file, binds every value (no text is spliced into SQL), and logs and
// swallows a database failure (rolling back an open transaction). Records passed in are not
// taken over; records appended by the queries belong to the caller.

#include <cstdint>
#include <memory>
#include <vector>

#include "phonedata/cache/sms_info.h"

namespace kesto::phonedata {

class SmsDBOperator {
public:
    static SmsDBOperator* GetInstance();
    static void ReleaseInstance();

    void add(const std::vector<SmsInfo*>& records);
    void del(int32_t id);
    void del(const std::vector<int32_t>& ids);
    // Newest sent date first.
    void queryAll(std::vector<SmsInfo*>& out);
    void queryAll(std::vector<std::unique_ptr<SmsInfo>>& out);
    // Highest id first.
    void queryAllSortById(std::vector<std::unique_ptr<SmsInfo>>& out);
    // Id, sent date and read flag of every message, highest id first (the list request's order).
    void queryListKeys(std::vector<SmsListKey>& out);
    // A sent message's result: its status and its type (2 sent, 5 failed), as the phone files it.
    void updateStatus(int32_t id, int32_t status, int32_t type);
    void update(const SmsInfo& record);
    void update(const std::vector<SmsInfo*>& records);
};

}  // namespace kesto::phonedata
