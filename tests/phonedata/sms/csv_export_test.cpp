// CSV export of SMS: header, tab prefixes, byte order mark, formula-safe cells, failures.

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <random>

#include "foundation/csv/csv_file.h"
#include "phonedata/export/csv_export.h"
#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace kesto::phonedata {
namespace {

// Exports records to a temporary folder, reads the file back through CCSVFile and compares the
// rows with the records. Row 0 is the header, which ends with the record count, and the data rows
// follow in the order of the records. The cells come back as written, with their tab or apostrophe
// prefix, because undoing the apostrophe is a separate step, RestoreCsvCell, which is tested
// without a file.
std::vector<std::vector<std::wstring>> ReadAll(const std::wstring& path) {
    CCSVFile file(path, false);
    std::vector<std::vector<std::wstring>> rows;
    std::vector<std::wstring> fields;
    while (file.ReadRow(fields)) rows.push_back(fields);
    return rows;
}

TEST(CsvExport, TwentyThousandSmsReadBackWithTabsAndBom) {
    kesto::test::TempDir dir;
    const std::wstring path = kesto::platform::WideFromPath(dir.path() / "sms.csv");
    std::vector<std::unique_ptr<SmsInfo>> owned;
    // Plain pointers for the export call; owned keeps the records alive, and they do not move when
    // that vector grows.
    std::vector<SmsInfo*> records;
    for (int i = 0; i < 20000; ++i) {
        auto r = std::make_unique<SmsInfo>();
        r->id = i + 1;
        r->address = i % 2 ? "+8613800138000" : "10086";
        // The added 0.7 shows that the fraction is cut off, not rounded: the first record is
        // written as 1400000000000.
        r->sentDate = 1400000000000.0 + i + 0.7;
        r->read = i % 2;
        r->type = 1 + i % 3;
        // Every fifth body holds a line break, quotes and a comma, so one record spans several
        // lines of the file and must still read back as one row.
        r->body = i % 5 == 0 ? "多行\n\"引号\", 逗号" : "hello " + std::to_string(i);
        r->serviceCenter = "+8613800100500";
        owned.push_back(std::move(r));
        records.push_back(owned.back().get());
    }
    ASSERT_TRUE(ExportSmsToCsv(path, records));
    EXPECT_EQ(CCSVFile::HasUtf8Bom(path), 1);
    const auto rows = ReadAll(path);
    ASSERT_EQ(rows.size(), 20001u);
    // The header has the 13 columns of a data row plus two cells, the word "count" and the number
    // of records.
    EXPECT_EQ(rows[0].size(), 15u);
    EXPECT_EQ(rows[0][13], L"count");
    EXPECT_EQ(rows[0][14], L"20000");
    for (size_t i = 1; i < rows.size(); ++i) {
        const SmsInfo& r = *records[i - 1];
        const auto& f = rows[i];
        ASSERT_EQ(f.size(), 13u);
        ASSERT_EQ(f[0], std::to_wstring(r.id));
        // Address, date and service centre carry a leading tab, while id, read, type and body are
        // written without one.
        ASSERT_EQ(f[1], L"\t" + kesto::platform::DecodeToWide(r.address, kesto::platform::Charset::Gb18030));
        ASSERT_EQ(f[3], L"\t" + std::to_wstring(static_cast<int64_t>(r.sentDate)));
        ASSERT_EQ(f[5], std::to_wstring(r.read));
        ASSERT_EQ(f[7], std::to_wstring(r.type));
        ASSERT_EQ(f[10], kesto::platform::DecodeToWide(r.body, kesto::platform::Charset::Gb18030));
        ASSERT_EQ(f[11], L"\t+8613800100500");
    }
}

TEST(CsvExport, EmptyListAndBadPaths) {
    kesto::test::TempDir dir;
    const std::wstring path = kesto::platform::WideFromPath(dir.path() / "empty.csv");
    ASSERT_TRUE(ExportSmsToCsv(path, {}));
    const auto rows = ReadAll(path);
    // An empty list is a success and still writes the header, with a count of 0.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].back(), L"0");
    EXPECT_FALSE(ExportSmsToCsv(L"", {}));
    EXPECT_FALSE(ExportContactsToCsv(L"", {}));
    // A folder that does not exist, and a device that refuses every write.
    EXPECT_FALSE(ExportSmsToCsv(kesto::platform::WideFromPath(dir.path() / "no" / "x.csv"), {}));
    // On Linux this device can be opened but its writes fail for lack of space, so the export has
    // to notice a failed write and not just a failed open. Systems without the device skip the
    // check.
    if (std::ifstream("/dev/full").good()) {
        EXPECT_FALSE(ExportSmsToCsv(L"/dev/full", {}));
    }
}

TEST(CsvExport, FormulaCellsAreNeutralisedAndRestored) {
    struct Case {
        std::wstring cell, written;
    } cases[] = {
        {L"=1+2", L"'=1+2"},
        {L"+SUM(A1)", L"'+SUM(A1)"},
        {L"-2+3", L"'-2+3"},
        {L"@cmd", L"'@cmd"},
        {L"+8613800138000", L"+8613800138000"},
        {L"-1", L"-1"},
        {L"+86 138-0013-8000", L"+86 138-0013-8000"},
        {L"+", L"'+"},
        {L"hello", L"hello"},
        {L"'=already", L"''=already"},
        {L"", L""},
    };
    // A leading =, +, - or @ gets an apostrophe unless the cell reads as a plain number or phone
    // number, so "-1" stays and "-2+3" becomes "'-2+3". A text that already starts "'=" gets a
    // second apostrophe, so that restoring removes just the added one.
    for (const auto& c : cases) {
        EXPECT_EQ(NeutraliseCsvCell(c.cell), c.written) << c.cell.size();
        EXPECT_EQ(RestoreCsvCell(c.written), c.cell);
    }
}

// Every text comes back from its written form, whatever run of apostrophes and formula
// characters it starts with (''-x once lost an apostrophe).
TEST(CsvExport, EveryCellRestoresToItsText) {
    const std::wstring alphabet = L"'=+-@a1 ";
    // The fixed seed yields the same 20000 texts, of 0 to 6 characters, on each run, so a failure
    // can be repeated.
    std::mt19937 random(35);
    for (int i = 0; i < 20000; ++i) {
        std::wstring text(random() % 7, L' ');
        for (auto& c : text) c = alphabet[random() % alphabet.size()];
        EXPECT_EQ(RestoreCsvCell(NeutraliseCsvCell(text)), text) << kesto::platform::EncodeFromWide(text, kesto::platform::Charset::Utf8);
    }
}

TEST(CsvExport, SmsBodyFormulaIsNeutralisedInTheFile) {
    kesto::test::TempDir dir;
    const std::wstring path = kesto::platform::WideFromPath(dir.path() / "f.csv");
    SmsInfo r;
    r.id = 1;
    r.sentDate = 99.7;
    r.body = "=HYPERLINK(\"x\")";
    ASSERT_TRUE(ExportSmsToCsv(path, {&r}));
    const auto rows = ReadAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][3], L"\t99");
    EXPECT_EQ(rows[1][10], L"'=HYPERLINK(\"x\")");
}

TEST(CsvExport, SmsWithASentDateOutOfRangeIsLeftOut) {
    kesto::test::TempDir dir;
    const std::wstring path = kesto::platform::WideFromPath(dir.path() / "d.csv");
    SmsInfo bad[3], good;
    bad[0].sentDate = 1e300;
    bad[1].sentDate = -std::numeric_limits<double>::infinity();
    bad[2].sentDate = std::numeric_limits<double>::quiet_NaN();
    good.id = 2;
    good.sentDate = 1.5e12;
    // Dates are written as 64-bit integers, which cannot hold 1e300, an infinity or NaN. Such
    // records are skipped without failing the export, and the good one, placed between them, is
    // still written.
    ASSERT_TRUE(ExportSmsToCsv(path, {&bad[0], &good, &bad[1], &bad[2]}));
    const auto rows = ReadAll(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][0], L"2");
    EXPECT_EQ(rows[1][3], L"\t1500000000000");
}

}  // namespace
}  // namespace kesto::phonedata
