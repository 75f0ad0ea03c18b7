// Search per keystroke over 5,000 and 20,000 cached contacts (each query the text typed so far: 1,
// 3 and 6 characters) against a reference doing the same work the plain way: every cached
// contact asked for its first matching key (CContact::FindSearchKey). Both must find the same
// keys; alternated in pairs after a warm-up (bench/harness/compare.h), and the worst median
// keystroke is also given against the 16 ms frame budget.

#include <algorithm>
#include <cstdio>
#include <deque>
#include <vector>

#include "connection/socket/device_connection_manager.h"
#include "foundation/text/text_convert.h"
#include "harness/compare.h"
#include "phonedata/contacts/contact_json.h"
#include "phonedata/contacts/contacts_manager.h"
#include "phonesim/contacts/contacts_phone.h"
#include "support/temp_dirs.h"

using namespace kesto::phonedata;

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

constexpr int kRepeats = 20;  // keystrokes per timed sample

// The keys found, as (contact id, key type) in list order.
using Hits = std::vector<std::pair<int32_t, int32_t>>;

Hits Ours(ContactsManager& manager, const std::string& query) {
    Hits hits;
    for (const auto& key : manager.SearchContacts(query)) hits.emplace_back(key.contactId, key.type);
    return hits;
}

Hits Plain(ContactsManager& manager, const std::string& query) {
    const SearchQuery prepared(query);
    Hits hits;
    std::lock_guard<std::mutex> guard(manager.Lock());
    for (CContact* contact : manager.CachedContacts())
        if (const SearchKeyToken* key = contact->FindSearchKey(prepared))
            hits.emplace_back(key->contactId, key->type);
    return hits;
}

}  // namespace

int main() {
    using kesto::bench::Seconds;
    kesto::test::TempHome home;
    std::deque<std::string> names;
    kesto::connection::DeviceConnectionManager link(names);
    constexpr double kFrameSeconds = 0.016;
    const std::vector<std::string> queries = {"z",      "zha", "zhangw", "1",     "138",
                                              "138001", "t",   "tom",    "tomsmi"};
    for (int count : {5000, 20000}) {
        ContactsManager manager(link);
        Fill(manager, count);
        double worst = 0;
        for (const auto& q : queries) {
            kesto::bench::Require(Ours(manager, q) == Plain(manager, q), "the same keys found for " + q);
            Hits hits;
            const auto times = kesto::bench::Alternate(
                [&] {
                    return Seconds([&] {
                        for (int i = 0; i < kRepeats; ++i) hits = Ours(manager, q);
                    });
                },
                [&] {
                    return Seconds([&] {
                        for (int i = 0; i < kRepeats; ++i) hits = Plain(manager, q);
                    });
                });
            worst = std::max(worst, kesto::bench::Median(times.ours) / kRepeats);
            kesto::bench::Report("contacts search of " + std::to_string(count) + ", \"" + q + "\" x " +
                                     std::to_string(kRepeats) + " vs FindSearchKey per contact",
                                 times);
        }
        std::printf("%d contacts: worst median keystroke %.3f ms = %.3f of the 16 ms frame budget\n", count,
                    worst * 1e3, worst / kFrameSeconds);
    }
    return 0;
}
