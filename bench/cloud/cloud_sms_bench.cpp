// Backup and restore of 20,000 SMS against the fake message service on loopback, each alternated
// with its floor on the same data: the same request documents (the upload batches, the page
// reads) posted on one keep-alive curl handle, which is the transport's least cost. Verified on
// both sides: each upload adds the 20,000 messages to the service, and every read gives back
// the first 20,000 it holds (to the phone's restore hook for ours, in the replies for the floor).

#include <curl/curl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cloud/messagebackup/cloud_sms.h"
#include "cloud/settings/cloud_settings.h"
#include "harness/compare.h"
#include "support/fake_cloud/fake_message_service.h"

using namespace kesto::cloud;
namespace bench = kesto::bench;

namespace {

constexpr int kMessages = 20000;

std::vector<kesto::phonedata::SmsInfo> Cache() {
    std::vector<kesto::phonedata::SmsInfo> list;
    for (int i = 0; i < kMessages; ++i) {
        list.push_back({i + 1, "13800000000", i, 1700000000000.0 + i, 0, 1, 0, 1 + i % 2, 0, "",
                        "message body " + std::to_string(i), "", 0});
    }
    return list;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

size_t Collect(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One keep-alive curl handle posting documents to one URL with the service's headers.
class CurlPoster {
public:
    explicit CurlPoster(const std::string& url) : curl_(curl_easy_init()) {
        std::string authorization;
        NimbraClient::BuildAuthorization("pc", "acc", "tok", authorization);
        headers_ = curl_slist_append(headers_, "Content-Type: text/xml;charset=utf-8");
        headers_ = curl_slist_append(headers_, "x-tessaro-channelSrc: 52954024");
        headers_ = curl_slist_append(headers_, authorization.c_str());
        curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers_);
        curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &Collect);
    }
    ~CurlPoster() {
        curl_slist_free_all(headers_);
        curl_easy_cleanup(curl_);
    }
    // The replies, one after the other; empty when a request failed.
    std::string PostAll(const std::vector<std::string>& documents) {
        std::string replies;
        curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &replies);
        for (const auto& document : documents) {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, document.c_str());
            if (curl_easy_perform(curl_) != CURLE_OK) return {};
        }
        return replies;
    }

private:
    CURL* curl_;
    curl_slist* headers_ = nullptr;
};

std::vector<std::string> UploadDocuments(const std::vector<kesto::phonedata::SmsInfo>& cache) {
    std::vector<std::string> documents;
    for (int i = 0; i < kMessages; i += CloudSms::kUploadBatch) {
        addMultiMsg batch;
        for (int j = i; j < i + CloudSms::kUploadBatch; ++j)
            batch.msgList.push_back(CloudSms::ToCloudMessage(cache[j], "acc", "139"));
        documents.emplace_back();
        batch.ToXml(documents.back());
    }
    return documents;
}

// The reads a restore makes: pages of kReadPage until a short one.
std::vector<std::string> ReadDocuments() {
    std::vector<std::string> documents;
    for (int begin = 1; begin <= kMessages + 1; begin += CloudSms::kReadPage) {
        getUniMsg request;
        request.account = "acc";
        request.numFlg = 1;
        request.mType = 1;
        request.lType = "0";
        request.bNum = begin;
        request.eNum = begin + CloudSms::kReadPage - 1;
        request.impt = -1;
        documents.emplace_back();
        request.ToXml(documents.back());
    }
    return documents;
}

}  // namespace

// "restore" as the argument runs only the restore (the messages are uploaded once, untimed).
int main(int argc, char** argv) {
    const bool restoreOnly = argc > 1 && std::string(argv[1]) == "restore";
    kesto::test::FakeMessageService service{"ARTIFACT", "Ab3*xyZ9*kLm2", "acc", "tok"};
    CloudSettings settings;
    settings.nimbraLoginHost = settings.nimbraMessageHost = service.base();
    settings.nimbraKeySalt = "Ab3*xyZ9*kLm2";
    SetCloudSettings(settings);
    const auto cache = Cache();
    const auto uploads = UploadDocuments(cache);
    const auto reads = ReadDocuments();

    // The phone keeps the restore batches; they are counted after the timing, as the floor's
    // replies are.
    std::vector<std::string> batches;
    CloudSmsPhone phone;
    phone.readCache = [&cache] { return cache; };
    phone.restore = [&batches](const std::string&, const std::string& content, CloudSms&) {
        batches.push_back(content);
        return 0;
    };
    auto restored = [&batches] {
        std::size_t count = 0;
        for (const auto& batch : batches) count += Count(batch, "\"Address\"");
        batches.clear();
        return count;
    };
    CloudSms run("P", "ARTIFACT", "139", phone);
    if (!run.Login()) return 1;
    CurlPoster uploadFloor(NimbraClient::UploadUrl());

    std::size_t held = 0;  // the service keeps every upload: each run must add all the messages
    auto heldAll = [&] {
        const std::size_t now = service.stored().size();
        const bool ok = now == held + kMessages;
        held = now;
        return ok;
    };
    if (restoreOnly && !run.Backup(nullptr)) return 1;
    batches.clear();
    const auto backup = restoreOnly ? bench::Comparison{} : bench::Alternate(
        [&] {
            const double t = bench::Timed([&] { return run.Backup(nullptr); });
            return t >= 0 && heldAll() ? t : -1;
        },
        [&] {
            const double t = bench::Timed([&] { return !uploadFloor.PostAll(uploads).empty(); });
            return t >= 0 && heldAll() ? t : -1;
        });
    const bool backupOk = restoreOnly || bench::Report("cloud SMS backup of 20,000 vs curl keep-alive floor", backup, bench::Reference::Floor);

    // The reads, from a service that holds exactly one backup.
    kesto::test::FakeMessageService readService{"ARTIFACT", "Ab3*xyZ9*kLm2", "acc", "tok"};
    auto stored = service.stored();
    stored.resize(kMessages);
    readService.store(std::move(stored));
    settings.nimbraLoginHost = settings.nimbraMessageHost = readService.base();
    SetCloudSettings(settings);
    CloudSms reader("P", "ARTIFACT", "139", phone);
    if (!reader.Login()) return 1;
    CurlPoster readFloor(NimbraClient::ReadUrl());
    const auto restore = bench::Alternate(
        [&] {
            batches.clear();
            const double t = bench::Timed([&] { return reader.Restore(nullptr); });
            return t >= 0 && restored() == kMessages ? t : -1;
        },
        [&] {
            std::string replies;
            const double t = bench::Timed([&] { return !(replies = readFloor.PostAll(reads)).empty(); });
            return t >= 0 && Count(replies, "</UniMsg>") == kMessages ? t : -1;
        });
    const bool restoreOk = bench::Report("cloud SMS restore of 20,000 vs curl keep-alive floor", restore, bench::Reference::Floor);
    return backupOk && restoreOk ? 0 : 1;
}
