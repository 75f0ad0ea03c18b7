// The import's reading rules, its rows as the phone receives them, what the window shows for the
// phone's progress and the export's proposed file: tables of cases, headless.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <sstream>

#include "csv_test_support.h"
#include "foundation/csv/csv_file.h"
#include "foundation/json/writer.h"
#include "foundation/text/text_convert.h"
#include "pages/csv/contact_csv_row.h"
#include "pages/csv/csv_cells.h"
#include "pages/csv/export_target.h"
#include "pages/csv/import_progress_view.h"
#include "pages/csv/sms_csv_row.h"
#include "phonedata/export/csv_export.h"
#include "support/temp_dirs.h"

namespace kesto::pages {
namespace {

using kesto::test::Row;

// Opens the file for reading and collects rows until ReadRow returns false. The same row object is
// passed each time, so every row is copied into the result. An exception from ReadRow, such as
// CCSVLineTooLong, would pass straight to the test.
std::vector<Row> ReadAll(const std::filesystem::path& path) {
    CCSVFile file(path.wstring(), false);
    std::vector<Row> rows;
    Row row;
    while (file.ReadRow(row)) rows.push_back(row);
    return rows;
}

// The record as JSON text, needed where the quotes around a value matter: a number and a string
// can only be told apart in the written form.
std::string Text(const json::Object& object) {
    std::ostringstream out;
    json::Writer::WriteObject(object, out);
    return out.str();
}

// The records hold narrow ANSI strings, so the value is widened before it is compared with the
// wide literals of the tests.
std::wstring Member(const json::Object& object, const char* name) {
    return kesto::AnsiToUnicode(object[name].AsConstString().Value());
}

TEST(CsvReading, TableOfLines) {
    // Each case is a file of one line. The mark alone decides the encoding: with it the bytes are
    // UTF-8, without it GB18030, so D6 D0 reads as 中 and the four bytes 90 30 81 30 as the one
    // character U+10000. The case of unmarked UTF-8 bytes takes its expected cell from
    // AnsiToUnicode, because the result is not 中. Commas outside quotes separate cells, so n of
    // them give n + 1 cells, empty ones included.
    struct Case {
        const char* what;
        std::string bytes;
        Row cells;
    } cases[] = {
        {"mark: UTF-8", "\xEF\xBB\xBF\xE4\xB8\xAD\xE6\x96\x87,b\r\n", {L"中文", L"b"}},
        {"no mark: GB18030", "\xD6\xD0\xCE\xC4,b\r\n", {L"中文", L"b"}},
        {"no mark, four-byte GB18030", "\x90\x30\x81\x30\r\n", {L"\U00010000"}},
        {"the UTF-8 bytes without the mark are not UTF-8", "\xE4\xB8\xAD\r\n", {kesto::AnsiToUnicode("\xE4\xB8\xAD")}},
        {"doubled quotes give one", "\"a\"\"b\",c\n", {L"a\"b", L"c"}},
        {"a CR in a cell gives LF", "\"a\rb\",c\r\n", {L"a\nb", L"c"}},
        {"a,b", "a,b\n", {L"a", L"b"}},
        {"a,,b", "a,,b\n", {L"a", L"", L"b"}},
        {"a,b, keeps its empty last cell", "a,b,\n", {L"a", L"b", L""}},
        {"a quoted last cell", "a,\"b,c\"\n", {L"a", L"b,c"}},
        {"blanks are kept", " a , b\n", {L" a ", L" b"}},
    };
    kesto::test::TempDir dir("kesto-csv-read");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kesto::test::WriteBytes(dir.path() / "f.csv", c.bytes);
        const std::vector<Row> rows = ReadAll(dir.path() / "f.csv");
        // One row exactly: the line end that closes the file must not add an empty second row. It
        // is an ASSERT because the next line indexes row 0.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0], c.cells);
    }
}

TEST(CsvReading, NumberCellsReadLikeAtoi) {
    // Leading blanks, tabs and one sign are accepted, and reading stops at the first character
    // that is no digit, so "1 2" gives 1 and " 12x" gives 12. Without digits the value is 0.
    // Values out of range stop at the int32_t limits, a case that atoi itself leaves undefined.
    struct Case {
        const wchar_t* cell;
        int32_t value;
    } cases[] = {{L" 12x", 12}, {L"x", 0}, {L"", 0}, {L"-5", -5}, {L"+7", 7}, {L"\t3", 3},
                 {L"99999999999", INT32_MAX}, {L"-99999999999", INT32_MIN}, {L"1 2", 1}};
    for (const Case& c : cases) EXPECT_EQ(CsvNumber(std::wstring_view(c.cell)), c.value) << kesto::UnicodeToUtf8(c.cell);
}

TEST(CsvReading, TheHeaderAnnouncesOneToAHundredThousandRows) {
    // The count is the last of the header's 15 cells. Zero stands for every header that can't be
    // used: a count outside 1 to 100000, a last cell without a number, or a wrong number of cells.
    // Row(14, L"1") fails although its last cell is a valid count, and the contacts header fails
    // because it has 116 cells.
    struct Case {
        const char* what;
        Row header;
        int32_t rows;
    } cases[] = {
        {"25", kesto::test::SmsHeader(25), 25},
        {"1", kesto::test::SmsHeader(1), 1},
        {"100000", kesto::test::SmsHeader(100000), 100000},
        {"0", kesto::test::SmsHeader(0), 0},
        {"100001", kesto::test::SmsHeader(100001), 0},
        {"-1", kesto::test::SmsHeader(-1), 0},
        {"no number", Row(15, L"count"), 0},
        {"14 cells", Row(14, L"1"), 0},
        {"a contacts header", kesto::test::ContactsHeader(3), 0},
    };
    kesto::test::TempDir dir("kesto-csv-header");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The writer is local to WriteCsv and so is gone before the file is opened again for
        // reading.
        kesto::test::WriteCsv(dir.path() / "h.csv", {c.header});
        CCSVFile file((dir.path() / "h.csv").wstring(), false);
        EXPECT_EQ(ReadAnnouncedRows(file, kSmsHeaderCells), c.rows);
    }
    // A file of no bytes has no header row at all and must also give 0, not an error.
    kesto::test::WriteBytes(dir.path() / "empty.csv", "");
    CCSVFile empty((dir.path() / "empty.csv").wstring(), false);
    EXPECT_EQ(ReadAnnouncedRows(empty, kSmsHeaderCells), 0);
}

TEST(CsvReading, ALineOverTheLimitThrows) {
    kesto::test::TempDir dir("kesto-csv-long");
    // The first line is exactly at the limit and the second one byte over it. The first also ends
    // in CR LF and still passes, so the line end doesn't count towards the limit.
    kesto::test::WriteBytes(dir.path() / "long.csv", std::string(kMaxImportLineBytes, 'a') + "\r\n" +
                                                         std::string(kMaxImportLineBytes + 1, 'b') + "\n");
    CCSVFile file((dir.path() / "long.csv").wstring(), false);
    file.SetMaxLineBytes(kMaxImportLineBytes);
    Row row;
    EXPECT_TRUE(file.ReadRow(row));
    EXPECT_EQ(row[0].size(), kMaxImportLineBytes);
    // The long line must throw rather than return false, since false is how ReadRow reports the
    // end of the file and the rest of an import would vanish silently.
    EXPECT_THROW(file.ReadRow(row), CCSVLineTooLong);
}

TEST(SmsCsvRow, MembersInTheRestoreOrderTabsRemovedOnlyFromNumberDateAndServiceCentre) {
    // Thirteen cells, one per member, in the export's column order. Five of them begin with tabs,
    // but only three may lose them: the address, with two tabs to show that more than one goes,
    // the date and the service centre.
    const Row row = {L"7", L"\t\t10086", L"0", L"\t1400000000000", L"0", L"1", L"-1", L"1", L"0",
                     L"\t主题", L"\t内容", L"\t+8613800100500", L"0"};
    const json::Object record = SmsRestoreRecord(row);
    const char* order[] = {"Id",      "Address", "Person",        "SentDate", "Protocol", "Read", "Status",
                           "Type",    "RepPathParent", "Subject", "Content",  "ServiceCenter", "Locked"};
    size_t i = 0;
    for (auto it = record.Begin(); it != record.End(); ++it, ++i) {
        // Stops the test before order is read past its end if the record has too many members. The
        // check of i after the loop catches too few.
        ASSERT_LT(i, 13u);
        EXPECT_EQ(it->name, order[i]);
    }
    EXPECT_EQ(i, 13u);
    EXPECT_EQ(Member(record, "Address"), L"10086");
    EXPECT_EQ(Member(record, "SentDate"), L"1400000000000");
    EXPECT_EQ(Member(record, "ServiceCenter"), L"+8613800100500");
    // Subject and content are the user's own text, so a leading tab there is kept.
    EXPECT_EQ(Member(record, "Subject"), L"\t主题");
    EXPECT_EQ(Member(record, "Content"), L"\t内容");
    EXPECT_EQ(Member(record, "Id"), L"7");  // numbers stay text
    EXPECT_NE(Text(record).find("\"Id\" : \"7\""), std::string::npos);
}

// An export read back gives the phone the texts the export was given.
TEST(SmsCsvRow, ExportedTextsComeBackAsTheyWere) {
    // Texts that a spreadsheet could take for a formula, texts that already begin with the quote
    // mark, cells that need CSV quoting, a line break, a leading tab, a character outside the
    // basic plane and the empty text.
    const std::string texts[] = {"=1+1",   "'=x",    "''@y",  "+8613800138000", "-1",   "@home", "a,b\"c",
                                 "两行\n文本", "\t开头", "😀 emoji", "-",      "'",     ""};
    std::vector<std::unique_ptr<kesto::phonedata::SmsInfo>> records;
    std::vector<kesto::phonedata::SmsInfo*> pointers;
    int id = 0;
    for (const std::string& text : texts) {
        auto r = std::make_unique<kesto::phonedata::SmsInfo>();
        r->id = ++id;
        // The literals are UTF-8 while SmsInfo holds ANSI, hence the way through wide text. The
        // same text goes into four fields, so both the fields that lose tabs and those that keep
        // them are tested with it.
        r->address = kesto::UnicodeToAnsi(kesto::Utf8ToUnicode(text));
        r->subject = r->address;
        r->body = r->address;
        r->serviceCenter = r->address;
        r->sentDate = 1400000000000.0 + id;
        // The raw pointer is taken before the move. Moving the unique_ptr into records leaves the
        // message where it is, so pointers stays valid as long as records lives.
        pointers.push_back(r.get());
        records.push_back(std::move(r));
    }
    kesto::test::TempDir dir("kesto-csv-roundtrip");
    const std::wstring path = (dir.path() / "sms.csv").wstring();
    ASSERT_TRUE(kesto::phonedata::ExportSmsToCsv(path, pointers));
    const std::vector<Row> rows = ReadAll(path);
    // The extra row is the header, which is why message i is found in rows[i + 1] below.
    ASSERT_EQ(rows.size(), records.size() + 1);
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        ASSERT_EQ(rows[i + 1].size(), kSmsRowCells);
        const json::Object record = SmsRestoreRecord(rows[i + 1]);
        const std::string& text = records[i]->body;
        // For an empty text or one of tabs alone find_first_not_of gives npos, and substr would
        // throw. The min turns that into the text's size and so into an empty result. "\t开头" gives
        // position 1 and "开头".
        const std::string untabbed = text.substr(std::min(text.find_first_not_of('\t'), text.size()));
        EXPECT_EQ(record["Content"].AsConstString().Value(), text);
        EXPECT_EQ(record["Subject"].AsConstString().Value(), text);
        EXPECT_EQ(record["Address"].AsConstString().Value(), untabbed);  // its own leading tabs go too
        EXPECT_EQ(record["ServiceCenter"].AsConstString().Value(), untabbed);
        // Ids start at 1, so message 0 was sent at 1400000000001. The date is a double in SmsInfo
        // and must come back as plain digits, with no fraction or exponent.
        EXPECT_EQ(record["SentDate"].AsConstString().Value(), std::to_string(1400000000000LL + static_cast<long long>(i) + 1));
    }
}

// Starts from ContactRow's 115 cells, which already hold one phone entry, and adds one case for
// each rule of the conversion. Cell 112 stays empty between the two groups. The note is passed
// through NeutraliseCsvCell, as in an export, so the reader has to undo the guard.
Row FullContactRow() {
    Row row = kesto::test::ContactRow(L"张三", L"13800000001");
    row[11] = L"小张";
    row[12] = L"阿三";
    row[13] = L"";
    row[18] = L"2";  // a second phone entry without data
    row[20] = L"1";
    row[63 + 0] = L"1";  // a postal entry with only its country
    row[63 + 7] = L"中国";
    row[93 + 0] = L"1";  // an organization with only a department
    row[93 + 4] = L"研发部";
    row[111] = L"A";
    row[113] = L"B";
    row[50] = L"=1+1";  // a note the export had guarded
    row[50] = kesto::phonedata::NeutraliseCsvCell(row[50]);
    return row;
}

TEST(ContactCsvRow, TheRestoreFormOfARow) {
    const ContactCsvRow c = ContactFromCsvRow(FullContactRow());
    const json::Object& form = c.restoreForm;
    const char* order[] = {"basic", "phonedata", "emaildata", "imdata", "notedata",
                           "websitedata", "postaldata", "organizationdata", "groupdata"};
    size_t i = 0;
    for (auto it = form.Begin(); it != form.End(); ++it) EXPECT_EQ(it->name, order[i++]);
    // All nine sections must be there, emaildata, imdata and websitedata too, although the row has
    // nothing for them.
    EXPECT_EQ(i, 9u);
    const json::Object& basic = form["basic"].AsConstObject();
    EXPECT_EQ(basic.Size(), 12u);
    EXPECT_EQ(Member(basic, "firstName"), L"张三");
    EXPECT_EQ(Member(basic, "nickname"), L"");  // the third nickname cell wins, even empty
    const json::Array& phones = form["phonedata"].AsConstArray();
    ASSERT_EQ(phones.Size(), 1u);  // the entry without data is not sent
    EXPECT_EQ(Member(phones.Begin()->AsConstObject(), "type"), L"2");
    const json::Array& postal = form["postaldata"].AsConstArray();
    // One filled cell is enough for an entry to be sent, and the item then carries all ten
    // members, not just the country.
    ASSERT_EQ(postal.Size(), 1u);
    EXPECT_EQ(Member(postal.Begin()->AsConstObject(), "country"), L"中国");
    EXPECT_EQ(postal.Begin()->AsConstObject().Size(), 10u);
    EXPECT_EQ(form["organizationdata"].AsConstArray().Size(), 1u);
    const json::Array& groups = form["groupdata"].AsConstArray();
    // Two items, A then B: the empty cell between them adds none.
    ASSERT_EQ(groups.Size(), 2u);
    EXPECT_EQ(Member(groups.Begin()->AsConstObject(), "data"), L"A");
    EXPECT_EQ(Member(std::next(groups.Begin())->AsConstObject(), "data"), L"B");
    EXPECT_EQ(Member(form["notedata"].AsConstObject(), "data"), L"=1+1");

    // The duplicate test's record: name, note and one item per entry sent, websites and groups aside.
    EXPECT_EQ(c.contact.Name(), kesto::UnicodeToAnsi(L"张三"));
    EXPECT_EQ(c.contact.GetNote(), "=1+1");
    ASSERT_EQ(c.contact.GetNumbers().size(), 1u);
    // The type is a number in the contact but the text "2" in the restore form. Both come from the
    // same cell.
    EXPECT_EQ(c.contact.GetNumbers()[0]->type, 2);
    EXPECT_EQ(c.contact.GetNumbers()[0]->data, "13800000001");
    ASSERT_EQ(c.contact.GetAddresses().size(), 1u);
    EXPECT_EQ(c.contact.GetAddresses()[0]->data, "");  // the postal item's data is the pobox cell
    ASSERT_EQ(c.contact.GetOrganizations().size(), 1u);
    EXPECT_TRUE(c.contact.GetEmails().empty());
}

TEST(ContactCsvRow, NicknameIsTheThirdCell) {
    // Cells 11 to 13 of the row. The third decides alone: a, b and an empty cell send an empty
    // nickname, with no falling back to an earlier one.
    struct Case {
        const wchar_t* cells[3];
        const wchar_t* sent;
    } cases[] = {{{L"a", L"b", L"c"}, L"c"}, {{L"a", L"b", L""}, L""}, {{L"", L"", L"c"}, L"c"}, {{L"", L"", L""}, L""}};
    for (const Case& c : cases) {
        Row row = kesto::test::ContactRow(L"n", L"1");
        for (int i = 0; i < 3; ++i) row[11 + i] = c.cells[i];
        EXPECT_EQ(Member(ContactFromCsvRow(row).restoreForm["basic"].AsConstObject(), "nickname"), c.sent);
    }
}

TEST(ImportProgressView, SmsTable) {
    // The three progress numbers are in the order RecordingSmsProgress stores them: start, total
    // and count. Rows skipped on the computer count as done, so 8 and 2 skipped make 10/10 and 100
    // percent. With 30 of 25 the percentage stops at 100 while the text still shows 30/25.
    struct Case {
        const char* what;
        RestoreProgress progress;
        int32_t rowCount, skipped, percent;
        const wchar_t* text;
        const wchar_t* summary;  // null: not complete
    } cases[] = {
        {"first batch", {10, 10, 0}, 25, 0, 40, L"10/25", nullptr},
        {"all stored", {25, 25, 0}, 25, 0, 100, L"25/25", L"已为您导入25条短信"},
        {"five duplicates", {25, 20, 5}, 25, 0, 100, L"25/25", L"已导入20条短信，为您忽略5条重复短信"},
        {"rows left out count", {8, 8, 0}, 10, 2, 100, L"10/10", L"已为您导入8条短信"},
        {"beyond the rows is clamped", {30, 30, 0}, 25, 0, 100, L"30/25", L"已为您导入30条短信"},
        {"one of three", {1, 1, 0}, 3, 0, 33, L"1/3", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ImportProgressView view = SmsImportView(c.progress, c.rowCount, c.skipped);
        EXPECT_EQ(view.percent, c.percent);
        EXPECT_EQ(view.progressText, c.text);
        EXPECT_EQ(view.complete, c.summary != nullptr);
        if (c.summary) {
            EXPECT_EQ(view.summary, c.summary);
            EXPECT_EQ(view.status, L"导入短信完成");
        }
    }
}

TEST(ImportProgressView, ContactsTable) {
    // Done rows are start, duplicates and skipped together: 1 + 1 + 1 of 3 gives 3/3. They never
    // fall below what was shown before, so a report of 1 after 2 stays at 2/3. Percentages are
    // rounded, 2 of 3 to 67, and 199 of 200 is 99.5 and becomes 100, at which the view is complete
    // and shows 200. With no rows announced the result is 100, without a division by zero.
    struct Case {
        const char* what;
        int32_t start, rowCount, duplicates, skipped, shownBefore, percent, shownAfter;
        const wchar_t* text;
        const wchar_t* summary;
    } cases[] = {
        {"one stored, a duplicate, a row skipped", 1, 3, 1, 1, 0, 100, 3, L"3/3",
         L"已为您导入1个联系人, 忽略1条重复联系人,跳过1条联系人"},
        {"two of three", 2, 3, 0, 0, 0, 67, 2, L"2/3", nullptr},
        {"never goes back", 1, 3, 0, 0, 2, 67, 2, L"2/3", nullptr},
        {"all new", 3, 3, 0, 0, 0, 100, 3, L"3/3", L"已为您导入3个联系人"},
        {"only skipped", 0, 2, 0, 2, 0, 100, 2, L"2/2", L"已为您导入0个联系人,跳过2条联系人"},
        {"nothing announced", 0, 0, 0, 0, 0, 100, 0, L"0/0", L"已为您导入0个联系人"},
        {"rounds up to 100 at 99.5", 199, 200, 0, 0, 0, 100, 200, L"200/200", L"已为您导入200个联系人"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both input and output: the call reads the number last shown and stores the new one in
        // it. A copy is needed because the cases are const.
        int32_t shown = c.shownBefore;
        const ImportProgressView view = ContactsImportView(c.start, c.rowCount, c.duplicates, c.skipped, shown);
        EXPECT_EQ(view.percent, c.percent);
        EXPECT_EQ(shown, c.shownAfter);
        EXPECT_EQ(view.progressText, c.text);
        EXPECT_EQ(view.complete, c.summary != nullptr);
        if (c.summary) {
            EXPECT_EQ(view.summary, c.summary);
            EXPECT_EQ(view.status, L"导入联系人完成");
        }
    }
}

// tm counts years from 1900 and months from 0, so 5 March 2014 becomes 114, 2 and 5. With tm_isdst
// at -1 mktime works out itself whether summer time applies. Noon keeps the time well away from
// midnight, where an hour's shift would change the date.
kesto::platform::WallTime LocalNoon(int year, int month, int day) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = 12;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// The name carries the local date with month and day padded to two digits, as in 2014_03_05. The
// path adds a slash and ".csv" to the folder. The last day of 2015 checks that December is written
// as 12 and the year doesn't move on.
TEST(ExportTarget, TheDesktopAndTodaysDate) {
    const auto day = LocalNoon(2014, 3, 5);
    EXPECT_EQ(ExportFileStem(ExportKind::kSms, day), L"Kesto手机助手导出的短信_2014_03_05");
    EXPECT_EQ(ExportFileStem(ExportKind::kContacts, day), L"Kesto手机助手导出的联系人_2014_03_05");
    EXPECT_EQ(DefaultExportPath(ExportKind::kSms, L"/home/u/桌面", day), L"/home/u/桌面/Kesto手机助手导出的短信_2014_03_05.csv");
    EXPECT_EQ(ExportFileStem(ExportKind::kSms, LocalNoon(2015, 12, 31)), L"Kesto手机助手导出的短信_2015_12_31");
}

}  // namespace
}  // namespace kesto::pages
