// Search latency per keystroke over 5,000 and 20,000 cached contacts, against the 16 ms frame
// budget: each query is the text typed so far (1, 3 and 6 characters).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contact_json.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;
using Clock = std::chrono::steady_clock;

namespace {

void Fill(ContactsManager& manager, int count) {
    kesto::phonesim::ContactsPhone phone;
    std::string array = "[";
    for (int id = 1; id <= count; ++id) {
        auto contact = kesto::phonesim::ContactsPhone::GeneratedContact(id);
        contact.photo.clear();
        if (id > 1) array += ",";
        array += phone.ContactJson(contact);
    }
    array += "]";
    std::vector<std::unique_ptr<CContact>> decoded;
    DecodePhoneContacts(kesto::Utf8ToAnsi(array), decoded);
    std::lock_guard<std::mutex> guard(manager.Lock());
    for (auto& c : decoded) manager.AddCachedContact(std::move(c));
}

double MedianMs(ContactsManager& manager, const std::string& query, size_t& hits) {
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        hits = manager.SearchContacts(query).size();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    kesto::test::TempHome home;
    std::deque<std::string> names;
    kesto::connection::DeviceConnectionManager link(names);
    constexpr double kFrameMs = 16.0;
    const std::vector<std::string> queries = {"z",      "zha", "zhangw", "1",     "138",
                                              "138001", "t",   "tom",    "tomsmi"};
    std::printf("%-8s %-8s %10s %8s %12s\n", "contacts", "query", "median ms", "hits", "ratio/16ms");
    for (int count : {5000, 20000}) {
        ContactsManager manager(link);
        Fill(manager, count);
        double worst = 0;
        for (const auto& q : queries) {
            size_t hits = 0;
            const double ms = MedianMs(manager, q, hits);
            worst = std::max(worst, ms);
            std::printf("%-8d %-8s %10.3f %8zu %12.3f\n", count, q.c_str(), ms, hits, ms / kFrameMs);
        }
        std::printf("%-8d worst keystroke %.3f ms = %.3f of the frame budget\n", count, worst,
                    worst / kFrameMs);
    }
    return 0;
}
