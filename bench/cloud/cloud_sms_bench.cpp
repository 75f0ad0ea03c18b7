// Backup and restore of 20,000 SMS against the fake message service on loopback, in messages per
// second, next to the floor of posting the same upload documents with one keep-alive curl handle.

#include <curl/curl.h>

#include <chrono>
#include <cstdio>

#include "cloud/messagebackup/cloud_sms.h"
#include "cloud/settings/cloud_settings.h"
#include "support/fake_cloud/fake_message_service.h"

using namespace kesto::cloud;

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

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

int main() {
    kesto::test::FakeMessageService service{"ARTIFACT", "Ab3*xyZ9*kLm2", "acc", "tok"};
    CloudSettings settings;
    settings.nimbraLoginHost = settings.nimbraMessageHost = service.base();
    settings.nimbraKeySalt = "Ab3*xyZ9*kLm2";
    SetCloudSettings(settings);
    const auto cache = Cache();

    // The floor: the same upload documents posted on one keep-alive connection.
    std::vector<std::string> documents;
    for (int i = 0; i < kMessages; i += CloudSms::kUploadBatch) {
        addMultiMsg batch;
        for (int j = i; j < i + CloudSms::kUploadBatch; ++j)
            batch.msgList.push_back(CloudSms::ToCloudMessage(cache[j], "acc", "139"));
        documents.emplace_back();
        batch.ToXml(documents.back());
    }
    std::string header;
    NimbraClient::BuildAuthorization("pc", "acc", "tok", header);
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: text/xml;charset=utf-8");
    headers = curl_slist_append(headers, "x-tessaro-channelSrc: 52954024");
    headers = curl_slist_append(headers, header.c_str());
    const std::string url = NimbraClient::UploadUrl();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
    auto start = std::chrono::steady_clock::now();
    for (const auto& document : documents) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, document.c_str());
        curl_easy_perform(curl);
    }
    const double floor = kMessages / Seconds(start);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    CloudSmsPhone phone;
    phone.readCache = [&cache] { return cache; };
    phone.restore = [](const std::string&, const std::string&, CloudSms&) { return 0; };
    kesto::test::FakeMessageService fresh{"ARTIFACT", "Ab3*xyZ9*kLm2", "acc", "tok"};
    settings.nimbraLoginHost = settings.nimbraMessageHost = fresh.base();
    SetCloudSettings(settings);
    CloudSms run("P", "ARTIFACT", "139", phone);
    if (!run.Login()) return 1;
    start = std::chrono::steady_clock::now();
    const bool backedUp = run.Backup(nullptr);
    const double backup = kMessages / Seconds(start);
    start = std::chrono::steady_clock::now();
    const bool restored = run.Restore(nullptr);
    const double restore = kMessages / Seconds(start);
    std::printf("curl keep-alive floor: %.0f msg/s\n", floor);
    std::printf("backup:  %.0f msg/s (%s), ratio to floor %.2f\n", backup, backedUp ? "ok" : "failed",
                backup / floor);
    std::printf("restore: %.0f msg/s (%s), ratio to floor %.2f\n", restore, restored ? "ok" : "failed",
                restore / floor);
    return backedUp && restored ? 0 : 1;
}
