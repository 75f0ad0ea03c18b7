#include "pages/csv/contact_csv_row.h"


#include "foundation/text/text_convert.h"
#include "pages/csv/csv_cells.h"
#include "phonedata/export/csv_export.h"

namespace kesto::pages {

namespace {

using kesto::phonedata::CContact;
using kesto::phonedata::Token;

constexpr const char* kBasic[] = {"firstName",          "lastName",          "middleName", "namePrefix",
                                  "nameSuffix",         "phoneticFamilyName", "phoneticGivenName",
                                  "phoneticMiddlename", "blocked",           "birthday",   "starred"};
constexpr const char* kItem[] = {"type", "data", "label", "pref"};
constexpr const char* kPostal[] = {"type",     "pobox",  "extendedAddress", "street", "localty",
                                   "region",   "zipcode", "country",        "label",  "pref"};
constexpr const char* kOrganization[] = {"type", "label", "pref", "companyName", "department", "positionName"};

constexpr size_t kNickname = 11;
constexpr size_t kPhones = 14, kEmails = 26, kIms = 38, kNote = 50, kWebsites = 51, kPostals = 63;
constexpr size_t kOrganizations = 93, kGroups = 111;

// The cells of one row as narrow text, the export's formula guard undone.
class Cells {
public:
    explicit Cells(const std::vector<std::wstring>& row) {
        text_.reserve(row.size());
        for (const std::wstring& cell : row) text_.push_back(kesto::UnicodeToAnsi(kesto::phonedata::RestoreCsvCell(cell)));
    }
    const std::string& operator[](size_t i) const { return text_[i]; }
    int32_t Number(size_t i) const { return CsvNumber(std::string_view(text_[i])); }
    bool AnyFilled(size_t from, size_t to) const {
        for (size_t i = from; i <= to; ++i)
            if (!text_[i].empty()) return true;
        return false;
    }

private:
    std::vector<std::string> text_;
};

void Put(json::Object& object, const char* name, const std::string& text) { object[name] = json::String(text); }

// An entry object of `names` read from the cells at `base`.
template <size_t N>
json::Object Entry(const Cells& cells, size_t base, const char* const (&names)[N]) {
    json::Object entry;
    for (size_t i = 0; i < N; ++i) Put(entry, names[i], cells[base + i]);
    return entry;
}

// The duplicate test's item of an entry: type, data, label and primary flag from the cells.
Token* NewToken(const Cells& cells, size_t type, size_t data, size_t label, size_t pref) {
    return new Token(cells.Number(type), cells[label], cells[data], cells.Number(pref) != 0);
}

using AddItem = void (CContact::*)(Token*);

// Phones, e-mails and instant messaging: entries with data are sent and tested.
json::Array ItemEntries(const Cells& cells, size_t base, CContact* contact, AddItem add) {
    json::Array entries;
    for (size_t k = 0; k < 3; ++k) {
        const size_t at = base + 4 * k;
        if (cells[at + 1].empty()) continue;
        entries.Insert(Entry(cells, at, kItem));
        if (contact) (contact->*add)(NewToken(cells, at, at + 1, at + 2, at + 3));
    }
    return entries;
}

// Where the cells of the postal and organization entries are, relative to an entry's first cell:
// the entry is sent when a cell from `filledFrom` to `filledTo` holds text.
struct EntryLayout {
    size_t base, stride, filledFrom, filledTo, data, label, pref;
};
constexpr EntryLayout kPostalLayout{kPostals, 10, 1, 7, 1, 8, 9};  // the pobox cell holds the whole address
constexpr EntryLayout kOrganizationLayout{kOrganizations, 6, 3, 5, 3, 1, 2};

template <size_t N>
json::Array FilledEntries(const Cells& cells, const EntryLayout& layout, const char* const (&names)[N],
                          CContact& contact, AddItem add) {
    json::Array entries;
    for (size_t k = 0; k < 3; ++k) {
        const size_t at = layout.base + layout.stride * k;
        if (!cells.AnyFilled(at + layout.filledFrom, at + layout.filledTo)) continue;
        entries.Insert(Entry(cells, at, names));
        (contact.*add)(NewToken(cells, at, at + layout.data, at + layout.label, at + layout.pref));
    }
    return entries;
}

json::Object Basic(const Cells& cells) {
    json::Object basic = Entry(cells, 0, kBasic);
    // The export writes three nickname columns; the last one is the value sent.
    for (size_t i = kNickname; i < kNickname + 3; ++i) Put(basic, "nickname", cells[i]);
    return basic;
}

json::Array Groups(const Cells& cells) {
    json::Array groups;
    for (size_t i = kGroups; i < kGroups + 3; ++i) {
        if (cells[i].empty()) continue;
        json::Object group;
        Put(group, "data", cells[i]);
        groups.Insert(group);
    }
    return groups;
}

}  // namespace

ContactCsvRow ContactFromCsvRow(const std::vector<std::wstring>& row) {
    ContactCsvRow out;
    if (row.size() != kContactRowCells) return out;
    const Cells cells(row);
    CContact& contact = out.contact;
    contact.SetName(cells[0]);
    contact.SetNote(cells[kNote]);
    json::Object& form = out.restoreForm;
    form["basic"] = Basic(cells);
    form["phonedata"] = ItemEntries(cells, kPhones, &contact, &CContact::AddNumber);
    form["emaildata"] = ItemEntries(cells, kEmails, &contact, &CContact::AddEmail);
    form["imdata"] = ItemEntries(cells, kIms, &contact, &CContact::AddIm);
    json::Object note;
    Put(note, "data", cells[kNote]);
    form["notedata"] = note;
    form["websitedata"] = ItemEntries(cells, kWebsites, nullptr, nullptr);
    form["postaldata"] = FilledEntries(cells, kPostalLayout, kPostal, contact, &CContact::AddAddress);
    form["organizationdata"] = FilledEntries(cells, kOrganizationLayout, kOrganization, contact, &CContact::AddOrganization);
    form["groupdata"] = Groups(cells);
    return out;
}

}  // namespace kesto::pages
