/*
 * Writes messages and contacts as CSV rows under a fixed header. Both exports build their rows in
 * a callback passed to WriteFile, which opens the file, runs the callback and, on a CSV error,
 * removes what was left half written and returns false. Free text passes through Cell or Tabbed
 * before it enters a row, while numbers are written as they are. Rows are positional, so the order
 * and number of cells pushed must follow the header built just before them.
 */
#include "phonedata/export/csv_export.h"

#include <cwctype>
#include <filesystem>
#include <system_error>

#include "foundation/csv/csv_file.h"
#include "foundation/json/number_cast.h"
#include "foundation/log.h"
#include "foundation/text/text_convert.h"
#include "phonedata/contacts/contacts_manager.h"
#include "platform/os/encoding.h"

namespace kesto::phonedata {

namespace {

std::wstring W(const std::string& ansi) { return kesto::AnsiToUnicode(ansi); }
std::wstring N(int64_t value) { return std::to_wstring(value); }

bool IsFormulaStart(wchar_t c) { return c == L'=' || c == L'+' || c == L'-' || c == L'@'; }

// Needs a non-empty cell; HidesAFormula passes at least the character it found. "+86 138-0013" is
// a number, "+1+2" fails at its second plus, and a lone "-" fails for want of a digit.
bool IsPlainNumber(const std::wstring& cell) {
    size_t i = cell[0] == L'+' || cell[0] == L'-' ? 1 : 0;
    bool digit = false;
    for (; i < cell.size(); ++i) {
        const wchar_t c = cell[i];
        if (c >= L'0' && c <= L'9') digit = true;
        else if (c != L' ' && c != L'-') return false;
    }
    return digit;
}

// True when the text after its leading apostrophes (if any) is a formula.
bool HidesAFormula(const std::wstring& cell) {
    const size_t start = cell.find_first_not_of(L'\'');
    return start != std::wstring::npos && IsFormulaStart(cell[start]) && !IsPlainNumber(cell.substr(start));
}

// A cell as written: neutralised against formula execution.
std::wstring Cell(std::wstring text) { return NeutraliseCsvCell(std::move(text)); }
std::wstring Tabbed(std::wstring text) {
    PrefixWithTab(text);
    return text;
}

// Appends exactly 12 cells, three slots of type, data, label and primary flag, whatever the list's
// length. Missing tokens become four blanks so that later columns stay in place; tokens after the
// third are not written.
void AddTokens(std::vector<std::wstring>& row, const TokenList& list) {
    for (size_t i = 0; i < 3; ++i) {
        if (i < list.size()) {
            const Token& t = *list[i];
            row.push_back(N(t.type));
            row.push_back(Cell(W(t.data)));
            row.push_back(Cell(W(t.label)));
            row.push_back(t.primary ? L"1" : L"0");
        } else {
            row.insert(row.end(), 4, std::wstring());
        }
    }
}

// A file that an export created or truncated and could not finish goes again: its header
// announces rows it does not hold. Only a regular file is removed (never a device or a link the
// user chose), and a file that was there before is left alone unless the export opened it.
void RemoveUnfinished(const std::filesystem::path& file, bool existedBefore, bool opened) {
    // A file that was there and could not be opened still has its owner's content, so it stays.
    if (existedBefore && !opened) return;
    std::error_code ec;
    // symlink_status looks at the link itself and not at its target. A path where nothing was
    // created is not a regular file either, so it ends here without an error in the log.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) return;
    if (!std::filesystem::remove(file, ec) || ec) KLOG_ERROR("CSV export: the unfinished file could not be removed");
}

template <typename Writer>
bool WriteFile(const std::wstring& path, Writer&& write) {
    if (path.empty()) return false;
    const std::filesystem::path file = kesto::platform::FsPath(path);
    std::error_code ec;
    // Has to be taken before CCSVFile is constructed, since opening creates the file. A dangling
    // link counts as existing.
    const bool existedBefore = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    bool opened = false;
    try {
        {
            CCSVFile csv(path, true);
            // Reached only if the constructor did not throw; it tells RemoveUnfinished that the
            // old content is no longer there to protect.
            opened = true;
            // The inner block destroys csv before true is returned. If write throws, unwinding
            // destroys it before the handler below tries to remove the file.
            write(csv);
        }
        return true;
    } catch (const CCSVFileException& error) {
        KLOG_ERROR("CSV export failed: %s", error.what());
        RemoveUnfinished(file, existedBefore, opened);
        return false;
    }
}

}  // namespace

void PrefixWithTab(std::wstring& text) { text.insert(text.begin(), L'\t'); }

std::wstring NeutraliseCsvCell(std::wstring cell) {
    // A formula gets an apostrophe in front; so does a text that already looks neutralised (any
    // run of apostrophes before a formula), so that restoring always takes exactly one away.
    if (HidesAFormula(cell)) cell.insert(cell.begin(), L'\'');
    return cell;
}

std::wstring RestoreCsvCell(std::wstring cell) {
    // The inverse of NeutraliseCsvCell: "''=x" gives "'=x" again. An apostrophe before ordinary
    // text, as in "'tis", belongs to the text and is kept.
    if (!cell.empty() && cell[0] == L'\'' && HidesAFormula(cell)) cell.erase(cell.begin());
    return cell;
}

bool ExportSmsToCsv(const std::wstring& path, const std::vector<SmsInfo*>& records) {
    return WriteFile(path, [&](CCSVFile& file) {
        // Thirteen column names, then "count" and its value. Message rows have only the thirteen
        // cells, in this order.
        std::vector<std::wstring> fields = {L"id",     L"address", L"person",           L"sent_date", L"protocol",
                                            L"read",   L"status",  L"type",             L"rep_path_present",
                                            L"subject", L"content", L"service_center", L"locked",    L"count",
                                            N(static_cast<int64_t>(records.size()))};
        file.WriteRow(fields);
        for (const SmsInfo* r : records) {
            if (!r) continue;
            // The date is converted with a range check; a message whose date does not fit in 64
            // bits is logged and skipped, and the export goes on.
            const auto sentDate = json::ToInteger<int64_t>(r->sentDate);
            if (!sentDate) {
                KLOG_ERROR("SMS %d left out of the export: its sent date is out of range", r->id);
                continue;
            }
            fields.clear();
            fields.push_back(N(r->id));
            // The address, date and service centre take the tab prefix instead of the apostrophe
            // rule, so an import has to take off a tab here.
            fields.push_back(Tabbed(W(r->address)));
            fields.push_back(N(r->person));
            fields.push_back(Tabbed(N(*sentDate)));
            fields.push_back(N(r->protocol));
            fields.push_back(N(r->read));
            fields.push_back(N(r->status));
            fields.push_back(N(r->type));
            fields.push_back(N(r->replyPathPresent));
            fields.push_back(Cell(W(r->subject)));
            fields.push_back(Cell(W(r->body)));
            fields.push_back(Tabbed(W(r->serviceCenter)));
            fields.push_back(N(r->locked));
            file.WriteRow(fields);
        }
    });
}

bool ExportContactsToCsv(const std::wstring& path, const std::vector<int32_t>& rawIds, ContactsManager* contacts) {
    // Checked here as well as in WriteFile, so that an empty path returns before the process-wide
    // manager is asked for.
    if (path.empty()) return false;
    if (!contacts) contacts = ContactsManager::GetInstance();
    return WriteFile(path, [&](CCSVFile& file) {
        std::vector<std::wstring> header = {L"firstName",          L"lastName",          L"middleName",
                                            L"namePrefix",         L"nameSuffix",        L"phoneticFamilyName",
                                            L"phoneticGivenName",  L"phoneticMiddlename", L"blocked",
                                            L"birthday",           L"starred"};
        header.insert(header.end(), 3, L"nickname");
        // Gives phone_type, phone_data, phone_label, phone_pref three times, then the same for
        // email and im. This is the cell order AddTokens produces.
        for (const wchar_t* kind : {L"phone", L"email", L"im"})
            for (int i = 0; i < 3; ++i)
                for (const wchar_t* col : {L"_type", L"_data", L"_label", L"_pref"})
                    header.push_back(std::wstring(kind) + col);
        header.push_back(L"notedata");
        for (int i = 0; i < 3; ++i)
            for (const wchar_t* col : {L"website_type", L"website_data", L"website_label", L"website_pref"})
                header.push_back(col);
        for (int i = 0; i < 3; ++i)
            for (const wchar_t* col : {L"postal_type", L"postal_pobox", L"postal_extendedAddress", L"postal_street",
                                       L"postal_localty", L"postal_region", L"postal_zipcode", L"postal_country",
                                       L"postal_label", L"postal_pref"})
                header.push_back(col);
        for (int i = 0; i < 3; ++i)
            for (const wchar_t* col : {L"organization_type", L"organization_label", L"organization_pref",
                                       L"organization_companyName", L"organization_department",
                                       L"organization_positionName"})
                header.push_back(col);
        header.insert(header.end(), 3, L"group");
        header.push_back(L"count");
        // The total comes after the "count" name, in column 116; contact rows end at column 115
        // with their own running number.
        header.push_back(N(static_cast<int64_t>(rawIds.size())));
        file.WriteRow(header);

        std::vector<std::wstring> row;
        int64_t number = 0;
        for (const int32_t id : rawIds) {
            const CContact contact = contacts->GetContact(id);
            row.clear();
            // The whole name goes into firstName. The ten blanks after it cover lastName to
            // starred, and the next three the nicknames.
            row.push_back(Cell(W(contact.Name())));
            row.insert(row.end(), 10, std::wstring());
            row.insert(row.end(), 3, std::wstring());
            AddTokens(row, contact.GetNumbers());
            AddTokens(row, contact.GetEmails());
            AddTokens(row, contact.GetIms());
            row.push_back(Cell(W(contact.GetNote())));
            // Blank cells for the three website slots of four columns each.
            row.insert(row.end(), 12, std::wstring());
            const TokenList& postal = contact.GetAddresses();
            for (size_t i = 0; i < 3; ++i) {
                if (i < postal.size()) {
                    row.push_back(N(postal[i]->type));
                    // The address is one text and goes into the postal_pobox column; the six
                    // blanks are extendedAddress to country. With type, label and flag that makes
                    // ten cells, as many as the empty slot below.
                    row.push_back(Cell(W(postal[i]->data)));
                    row.insert(row.end(), 6, std::wstring());
                    row.push_back(Cell(W(postal[i]->label)));
                    row.push_back(postal[i]->primary ? L"1" : L"0");
                } else {
                    row.insert(row.end(), 10, std::wstring());
                }
            }
            const TokenList& orgs = contact.GetOrganizations();
            for (size_t i = 0; i < 3; ++i) {
                if (i < orgs.size()) {
                    row.push_back(N(orgs[i]->type));
                    row.push_back(Cell(W(orgs[i]->label)));
                    row.push_back(orgs[i]->primary ? L"1" : L"0");
                    // The text lands under companyName, and department and positionName stay
                    // blank. Here label and flag come before the data, unlike in AddTokens.
                    row.push_back(Cell(W(orgs[i]->data)));
                    row.insert(row.end(), 2, std::wstring());
                } else {
                    row.insert(row.end(), 6, std::wstring());
                }
            }
            const auto& groups = contact.GetGroups();
            for (size_t i = 0; i < 3; ++i) row.push_back(i < groups.size() ? Cell(W(groups[i].groupName)) : L"");
            // Counts from 1 and sits under the "count" column.
            row.push_back(N(++number));
            file.WriteRow(row);
        }
    });
}

}  // namespace kesto::phonedata
