#pragma once
// What a row remembers of the contact behind its number: the lookup runs again only when the
// contacts cache has changed since (its change count), so painting a row costs no scan of the
// contacts while nothing changed, and an edited contact shows at the next paint.

#include <cstdint>
#include <limits>
#include <string>

namespace kesto::phonedata {
class ContactsManager;
}

namespace kesto::pages {

class ContactMemo {
public:
    struct Found {
        bool contact = false;    // a contact has the number
        std::string name;        // its name (ANSI)
        std::wstring photoPath;  // its photo file; empty when it has no valid photo
    };

    // The contact of `number`, looked up unless the cache is unchanged since the last lookup.
    const Found& Lookup(phonedata::ContactsManager& contacts, const std::string& number);

private:
    uint64_t seen_ = std::numeric_limits<uint64_t>::max();
    Found found_;
};

}  // namespace kesto::pages
