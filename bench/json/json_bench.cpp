// JSON read and write speed on two typical phone replies (a 5,000-contact page and a 20,000-SMS
// list reply), measured against RapidJSON and nlohmann::json in the same run.
//
// Throughput is counted in bytes of the compact text; a ratio above 1 means ours is faster.

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "foundation/json/reader.h"
#include "foundation/json/writer.h"

namespace {

const char* const kSurnames[] = {"\xE5\xBC\xA0", "\xE7\x8E\x8B", "\xE6\x9D\x8E", "\xE8\xB5\xB5",
                                 "\xE5\x88\x98"};
const char* const kGiven[] = {
    "\xE4\xB8\x89", "\xE4\xBC\x9F", "\xE8\x8A\xB3", "\xE5\xA8\x9C", "\xE6\x95\x8F\xE6\x9D\xB0", "Lee"};

std::string PhoneNumber(std::mt19937& random) {
    std::string number = "13";
    for (int i = 0; i < 9; ++i) number += static_cast<char>('0' + random() % 10);
    return number;
}

// A contacts page as the companion app sends it: an array of contact objects.
std::string ContactsPage(int count) {
    std::mt19937 random(1);
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        const std::string surname = kSurnames[random() % 5];
        const std::string given = kGiven[random() % 6];
        if (i) text += ',';
        text += "{\"index\":{\"id\":" + std::to_string(1000 + i) + ",\"display_name\":\"" + surname + given +
                "\",\"sort_key\":\"" + surname + given + "\",\"version\":" + std::to_string(random() % 20) +
                "},";
        text += "\"basic\":{\"starred\":" + std::string(random() % 7 ? "false" : "true") +
                ",\"lastName\":\"" + surname + "\",\"middleName\":\"\",\"firstName\":\"" + given + "\"},";
        text += "\"phonedata\":[";
        const int phones = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < phones; ++p) {
            if (p) text += ',';
            text += "{\"type\":" + std::to_string(1 + p) + ",\"data\":\"" + PhoneNumber(random) +
                    "\",\"pref\":" + (p ? "false" : "true") + ",\"label\":\"\"}";
        }
        text += "],\"emaildata\":[";
        if (random() % 3 == 0)
            text += "{\"type\":1,\"data\":\"user" + std::to_string(i) +
                    "@example.com\",\"pref\":false,\"label\":\"\"}";
        text += "],\"imdata\":[],\"postaldata\":[],\"organizationdata\":[";
        if (random() % 4 == 0)
            text +=
                "{\"type\":1,\"companyName\":\"\xE5\x85\xAC\xE5\x8F\xB8\",\"department\":\"\","
                "\"positionName\":"
                "\"\",\"pref\":false,\"label\":\"\"}";
        text += "],\"notedata\":{\"data\":\"" +
                std::string(random() % 5 ? "" : "note \\\"quoted\\\"\\nline") +
                "\"},\"groupdata\":[{\"id\":" + std::to_string(random() % 5) + ",\"title\":\"Friends\"}]}";
    }
    return text + "]";
}

// An SMS list reply with the given number of new messages.
std::string SmsReply(int count) {
    std::mt19937 random(2);
    std::string text =
        "{\"total\":1,\"sequence\":1,\"del_sms_array\":[],\"chg_sms_array\":[],\"new_sms_array\":[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        std::string content;
        const int words = 3 + static_cast<int>(random() % 20);
        for (int w = 0; w < words; ++w) content += w % 3 ? "\xE6\x82\xA8\xE5\xA5\xBD" : "hello ";
        if (random() % 10 == 0) content += "\\n\\\"ok\\\"";
        text += "{\"Id\":" + std::to_string(i + 1) + ",\"Address\":\"" + PhoneNumber(random) +
                "\",\"Person\":0,\"SentDate\":" + std::to_string(1414141414141LL + i * 60000LL) +
                ",\"Protocol\":0,\"Read\":" + std::to_string(random() % 2) +
                ",\"Status\":-1,\"Type\":" + std::to_string(1 + random() % 2) +
                ",\"RepPathParent\":0,\"Subject\":\"\",\"Content\":\"" + content +
                "\",\"ServiceCenter\":\"+8613800100500\",\"Locked\":0}";
    }
    return text + "]}";
}

// Best time of several rounds, each repeating the work until it has run for a while.
double SecondsPerRun(const std::function<void()>& work) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int round = 0; round < 5; ++round) {
        int runs = 0;
        const auto start = Clock::now();
        std::chrono::duration<double> elapsed{};
        do {
            work();
            ++runs;
            elapsed = Clock::now() - start;
        } while (elapsed.count() < 0.2);
        best = std::min(best, elapsed.count() / runs);
    }
    return best;
}

template <typename T>
void KeepAlive(const T& value) {
    asm volatile("" : : "r"(&value) : "memory");
}

void Report(const char* what, double bytes, double ours, double rapid, double nlohmann) {
    const double mb = bytes / 1e6;
    std::printf(
        "%-28s ours %8.1f MB/s | RapidJSON %8.1f MB/s (ratio %.2f) | nlohmann %8.1f MB/s (ratio %.2f)\n",
        what, mb / ours, mb / rapid, rapid / ours, mb / nlohmann, nlohmann / ours);
}

void Measure(const char* name, const std::string& text, bool isObject) {
    std::printf("%s: %zu bytes\n", name, text.size());

    // Read.
    const double oursRead = SecondsPerRun([&] {
        std::istringstream in(text);
        if (isObject) {
            json::Object object;
            json::Reader::ReadObject(object, in);
            KeepAlive(object);
        } else {
            json::Array array;
            json::Reader::ReadArray(array, in);
            KeepAlive(array);
        }
    });
    const double rapidRead = SecondsPerRun([&] {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        if (document.HasParseError()) std::abort();
        KeepAlive(document);
    });
    const double nlohmannRead = SecondsPerRun([&] {
        nlohmann::json document = nlohmann::json::parse(text);
        KeepAlive(document);
    });
    Report("  read", static_cast<double>(text.size()), oursRead, rapidRead, nlohmannRead);

    // Write (indented with tabs, as ours always is).
    std::istringstream in(text);
    json::Object object;
    json::Array array;
    if (isObject) {
        json::Reader::ReadObject(object, in);
    } else {
        json::Reader::ReadArray(array, in);
    }
    rapidjson::Document rapidDocument;
    rapidDocument.Parse(text.data(), text.size());
    const nlohmann::json nlohmannDocument = nlohmann::json::parse(text);

    const double oursWrite = SecondsPerRun([&] {
        std::ostringstream out;
        if (isObject) {
            json::Writer::WriteObject(object, out);
        } else {
            json::Writer::WriteArray(array, out);
        }
        KeepAlive(out);
    });
    const double rapidWrite = SecondsPerRun([&] {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent('\t', 1);
        rapidDocument.Accept(writer);
        KeepAlive(buffer);
    });
    const double nlohmannWrite = SecondsPerRun([&] {
        const std::string out = nlohmannDocument.dump(1, '\t');
        KeepAlive(out);
    });
    Report("  write", static_cast<double>(text.size()), oursWrite, rapidWrite, nlohmannWrite);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--ours-read") {  // for profiling
        const std::string text = ContactsPage(5000);
        for (int i = 0; i < 20; ++i) {
            std::istringstream in(text);
            json::Array array;
            json::Reader::ReadArray(array, in);
            KeepAlive(array);
        }
        return 0;
    }
    if (argc > 1 && std::string(argv[1]) == "--ours-write") {  // for profiling
        const std::string text = SmsReply(20000);
        std::istringstream in(text);
        json::Object object;
        json::Reader::ReadObject(object, in);
        for (int i = 0; i < 20; ++i) {
            std::ostringstream out;
            json::Writer::WriteObject(object, out);
            KeepAlive(out);
        }
        return 0;
    }
    std::printf("Ratios are reference time / our time (above 1: ours is faster).\n");
    Measure("5,000-contact page", ContactsPage(5000), false);
    Measure("20,000-SMS reply", SmsReply(20000), true);
    return 0;
}
