// Search per keystroke over 5,000, 20,000 and 80,000 cached contacts (or the counts given as
// arguments; each query the text typed so far: 1, 3 and 6 characters) against a reference doing
// the same work the plain way: every cached contact asked for its first matching key
// (CContact::FindSearchKey). Both must find the same hits (contact, key, match and the span to
// mark); alternated in pairs after a warm-up (bench/harness/compare.h). The first keystroke after
// the cache changed (one contact taken out and put back: the search index is built then) is
// measured the same way. The worst median keystroke, the first included, is also given against
// the 16.7 ms frame.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

using Hits = std::vector<ContactSearchHit>;

Hits Ours(ContactsManager& manager, const std::string& query) { return manager.SearchContacts(query); }

Hits Plain(ContactsManager& manager, const std::string& query) {
    const SearchQuery prepared(query);
    Hits hits;
    std::lock_guard<std::mutex> guard(manager.Lock());
    for (CContact* contact : manager.CachedContacts())
        if (const SearchKeyToken* key = contact->FindSearchKey(prepared)) hits.push_back(ContactSearchHit::Of(*key));
    return hits;
}

// Takes a contact out of the cache and puts it back: the cache is the same, its search index stale.
void ChangeCache(ContactsManager& manager, int count) {
    std::lock_guard<std::mutex> guard(manager.Lock());
    const int32_t id = count / 2;
    CContact* cached = nullptr;
    for (CContact* contact : manager.CachedContacts())
        if (contact->GetId() == id) cached = contact;
    kesto::bench::Require(cached != nullptr, "the contact to change is cached");
    auto copy = std::make_unique<CContact>(*cached);
    manager.RemoveCachedContactById(id);
    manager.AddCachedContact(std::move(copy));
}

}  // namespace

int main(int argc, char** argv) {
    using kesto::bench::Seconds;
    kesto::test::TempHome home;
    std::deque<std::string> names;
    kesto::connection::DeviceConnectionManager link(names);
    constexpr double kFrameSeconds = 1.0 / 60;
    const std::vector<std::string> queries = {"z",      "zha", "zhangw", "1",     "138",
                                              "138001", "t",   "tom",    "tomsmi"};
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {5000, 20000, 80000};
    bool ok = true;
    for (int count : counts) {
        ContactsManager manager(link);
        Fill(manager, count);
        // The first keystroke after a change builds the index: the change itself is not timed.
        Hits hits;
        const auto first = kesto::bench::Alternate(
            [&] {
                ChangeCache(manager, count);
                const double seconds = Seconds([&] { hits = Ours(manager, "z"); });
                return hits == Plain(manager, "z") ? seconds : -1;
            },
            [&] {
                ChangeCache(manager, count);
                return Seconds([&] { hits = Plain(manager, "z"); });
            });
        double worst = kesto::bench::Median(first.ours);
        ok &= kesto::bench::Report(
            "contacts search of " + std::to_string(count) + ", first keystroke \"z\" after a change vs FindSearchKey per contact",
            first);
        for (const auto& q : queries) {
            kesto::bench::Require(Ours(manager, q) == Plain(manager, q), "the same hits found for " + q);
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
            ok &= kesto::bench::Report("contacts search of " + std::to_string(count) + ", \"" + q + "\" x " +
                                           std::to_string(kRepeats) + " vs FindSearchKey per contact",
                                       times);
        }
        std::printf("%d contacts: worst median keystroke, the first included, %.3f ms = %.3f of the 16.7 ms frame\n",
                    count, worst * 1e3, worst / kFrameSeconds);
    }
    return ok ? 0 : 1;
}
