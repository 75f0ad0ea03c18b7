#include "cloud/messagebackup/cloud_sms.h"

#include <sstream>

#include "foundation/json/elements.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"

namespace kesto::cloud {

CloudSms::CloudSms(std::string passId_, std::string artifact_, std::string phoneNumber_, CloudSmsPhone phone_)
    : passId(std::move(passId_)),
      artifact(std::move(artifact_)),
      phoneNumber(std::move(phoneNumber_)),
      phone(std::move(phone_)) {}

bool CloudSms::Login() {
    ThirdPartyLogin request;
    request.msisdn = passId;
    request.version = "12.27";
    request.clienttype = "455";
    request.pintype = "10";
    request.dycpwd = artifact;
    request.cpid = "87";
    ThirdPartyLoginResp response;
    if (!client.DoLogin(request, response, artifact)) {
        KLOG_DEBUG("NimbraClient::DoLogin() failed!");
        return false;
    }
    if (response.returnCode != 0) {
        KLOG_DEBUG("CloudSms::Login, rsp.resultCode=%d", response.returnCode);
        return false;
    }
    if (response.token.empty()) return false;
    authToken = response.authToken;
    account = response.account;
    return NimbraClient::BuildAuthorization("pc", account, authToken, client.Authorization());
}

bool CloudSms::Upload(addMultiMsg& batch, bool last, bool& refused) {
    addMultiMsgResp response;
    if (!client.AddMultiMsg(batch, response)) {
        KLOG_DEBUG("CloudSms::Backup, Http request error!");
        return false;
    }
    if (response.resultCode != 0) {
        KLOG_DEBUG(last ? "CloudSms::BackupSms, last part, rsp.resultCode=%d"
                        : "CloudSms::Backup, rsp.resultCode=%d",
                   response.resultCode);
        return false;
    }
    for (const auto& entry : response.rt.succMsgRtList)
        KLOG_DEBUG("CloudSms::Backup, SuccAddMsgRt:seq:%s", entry.seq.c_str());
    for (const auto& entry : response.rt.dupMsgRtList)
        KLOG_DEBUG("CloudSms::Backup, DupMsgRt:seq:%s", entry.seq.c_str());
    for (const auto& entry : response.rt.failMsgRtList) {
        KLOG_DEBUG("CloudSms::Backup, FailMsgRt:seq:%s, errorCode:%s", entry.seq.c_str(),
                   entry.errorCode.c_str());
        refused = true;
    }
    return true;
}

bool CloudSms::Backup(CloudSmsBackupCallback* callback) {
    const std::vector<phonedata::SmsInfo> list =
        phone.readCache ? phone.readCache() : std::vector<phonedata::SmsInfo>{};
    stop = false;
    if (list.empty()) {
        if (callback) callback->OnBackupProgress(0, 0);
        return false;
    }
    const int total = static_cast<int>(list.size());
    int done = 0;
    bool refused = false;
    addMultiMsg batch;
    for (const auto& sms : list) {
        if (stop) return false;
        batch.msgList.push_back(CloudSms::ToCloudMessage(sms, account, phoneNumber));
        if (batch.msgList.size() == kUploadBatch) {
            if (!Upload(batch, false, refused)) return false;
            batch = addMultiMsg{};
            done += kUploadBatch;
            if (callback && !stop) callback->OnBackupProgress(total, done);
        }
    }
    if (!batch.msgList.empty()) {
        const int n = static_cast<int>(batch.msgList.size());
        if (!Upload(batch, true, refused)) return false;
        done += n;
        if (callback && !stop) callback->OnBackupProgress(total, done);
    }
    return !refused && !stop;
}

bool CloudSms::Restore(CloudSmsRestoreCallback* callback) {
    restoreCallback = callback;
    stop = false;
    std::vector<phonedata::SmsInfo> list;
    std::size_t lastPage = kReadPage;
    while (lastPage == kReadPage) {
        if (stop) return false;
        getUniMsg request;
        request.account = account;
        request.numFlg = 1;
        request.mType = 1;
        request.lType = "0";
        request.bNum = static_cast<int>(list.size()) + 1;
        request.eNum = static_cast<int>(list.size()) + kReadPage;
        request.impt = -1;
        getUniMsgResp response;
        // Each message becomes its SMS record as it is read; none is kept in the reply.
        std::size_t read = 0;
        response.onMessage = [&list, &read](UniMsg& message) {
            list.push_back(CloudSms::FromCloudMessage(message));
            ++read;
            return true;
        };
        if (!client.GetUniMsg(request, response)) {
            KLOG_DEBUG("CloudSms::Restore, Http request error!");
            return false;
        }
        if (response.resultCode != 0) {
            KLOG_DEBUG("CloudSms::Restore, rsp.resultCode=%d", response.resultCode);
            return false;
        }
        KLOG_DEBUG("CloudSms::Restore, UniMsgSet:count=%d,unrdMsgSum=%d", response.set.count,
                   response.set.unrdMsgSum);
        lastPage = read;
        KLOG_DEBUG("CloudSms::Restore, UniMsgSet:msgLst.size=%d", static_cast<int>(lastPage));
    }
    if (stop) return false;
    return RestoreToPhone(list) == 0;
}

std::string CloudSms::RestoreBatchJson(const std::vector<phonedata::SmsInfo>& list, std::size_t begin,
                                       std::size_t end) {
    json::Array array;
    for (std::size_t i = begin; i < end; ++i) {
        const phonedata::SmsInfo& sms = list[i];
        json::Object object;
        object["Id"] = json::Number(0);
        object["Address"] = json::String(sms.address);
        object["Person"] = json::Number(sms.person);
        object["SentDate"] = json::Number(sms.sentDate);
        object["Protocol"] = json::Number(sms.protocol);
        object["Read"] = json::Number(sms.read);
        object["Status"] = json::Number(sms.status);
        object["Type"] = json::Number(sms.type);
        object["RepPathParent"] = json::Number(sms.replyPathPresent);
        object["Subject"] = json::String(sms.subject);
        object["Content"] = json::String(sms.body);
        object["ServiceCenter"] = json::String(sms.serviceCenter);
        object["Locked"] = json::Number(sms.locked);
        array.Insert(object);
    }
    std::ostringstream out;
    json::Writer::WriteArray(array, out);
    return out.str();
}

int CloudSms::RestoreToPhone(const std::vector<phonedata::SmsInfo>& list) {
    if (list.empty()) {
        if (restoreCallback && !stop) restoreCallback->OnRestoreProgress(0, 0);
        return 0;
    }
    restoreTotal = static_cast<int>(list.size());
    const std::size_t batches = (list.size() + kRestoreBatch - 1) / kRestoreBatch;
    const std::string meta = std::to_string(batches);
    for (std::size_t begin = 0; begin < list.size(); begin += kRestoreBatch) {
        if (stop) return static_cast<int>(begin);
        const std::size_t end = std::min(list.size(), begin + kRestoreBatch);
        const std::string content = RestoreBatchJson(list, begin, end);
        if (stop) return static_cast<int>(end);
        if (!phone.restore || phone.restore(meta, content, *this) != 0) return -1;
    }
    return 0;
}

void CloudSms::UpdateProgress(int start, int total, int count) {
    KLOG_DEBUG("CloudSms::updateProgress, start:%d, total:%d, count:%d", start, total, count);
    if (restoreCallback && !stop) restoreCallback->OnRestoreProgress(restoreTotal, start);
}

}  // namespace kesto::cloud
