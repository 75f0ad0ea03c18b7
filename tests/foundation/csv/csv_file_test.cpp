#include "foundation/csv/csv_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace {

using Row = std::vector<std::wstring>;
using kesto::platform::WideFromPath;

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<Row> ReadAll(const std::filesystem::path& path) {
    CCSVFile file(WideFromPath(path), false);
    std::vector<Row> rows;
    Row row;
    while (file.ReadRow(row)) rows.push_back(row);
    return rows;
}

class CsvFileTest : public ::testing::Test {
protected:
    kesto::test::TempDir dir_;
    std::filesystem::path path_ = dir_ / "rows.csv";
};

TEST_F(CsvFileTest, WritesQuotedFieldsOnOneLineWithMark) {
    {
        CCSVFile file(WideFromPath(path_), true);
        file.WriteRow({L"a", L"b,c", L"\"word\""});
        file.WriteRow({L"x\ny", L"\u4e2d"});
    }
    EXPECT_EQ(ReadBytes(path_),
              "\xEF\xBB\xBF"
              "a,\"b,c\",\"\"\"word\"\"\"\r\n"
              "\"x\ry\",\xE4\xB8\xAD\r\n");
    EXPECT_EQ(CCSVFile::HasUtf8Bom(WideFromPath(path_)), 1);
}

TEST_F(CsvFileTest, RowsSurviveTheRoundTrip) {
    struct Case {
        Row written;
        Row read;
    };
    const Case cases[] = {
        {{L"a", L"b,c", L"\"q\""}, {L"a", L"b,c", L"\"q\""}},
        {{L"line1\nline2", L"x"}, {L"line1\nline2", L"x"}},
        {{L"a", L"b", L""}, {L"a", L"b", L""}},
        {{L"", L"", L""}, {L"", L"", L""}},
        {{L"\"", L",", L"\n"}, {L"\"", L",", L"\n"}},
        {{L"\u5f20\u4e09", L"\U0001F600", L"13800138000"}, {L"\u5f20\u4e09", L"\U0001F600", L"13800138000"}},
        {{L"ends with newline\n"}, {L"ends with newline\n"}},
        {{L"mid\"quote", L"end,"}, {L"mid\"quote", L"end,"}},
        // A carriage return travels like a line feed and is read back as one.
        {{L"cr\rhere", L"z"}, {L"cr\nhere", L"z"}},
    };
    {
        CCSVFile file(WideFromPath(path_), true);
        for (const auto& c : cases) file.WriteRow(c.written);
    }
    const std::string bytes = ReadBytes(path_);
    EXPECT_EQ(static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')), std::size(cases));
    const auto rows = ReadAll(path_);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].read) << "row " << i;
}

TEST_F(CsvFileTest, SplitsLinesByTheReadingRules) {
    const std::pair<std::string, Row> cases[] = {
        {"a,,b", {L"a", L"", L"b"}},
        {"a,b,", {L"a", L"b", L""}},
        {",", {L"", L""}},
        {"", {}},
        {"\"ab\"", {L"ab"}},
        {"\"ab\",", {L"ab", L""}},
        {"\"a\"\"b\",c", {L"a\"b", L"c"}},
        {"x\"y,z", {L"x\"y", L"z"}},
        {"\"open,ended", {L"open,ended"}},
        {"\"\"", {L""}},
        {" a , b ", {L" a ", L" b "}},
        {"a\rb", {L"a\nb"}},
    };
    std::string file = "\xEF\xBB\xBF";
    for (const auto& c : cases) file += c.first + "\r\n";
    WriteBytes(path_, file);
    const auto rows = ReadAll(path_);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], cases[i].second) << cases[i].first;
}

TEST_F(CsvFileTest, ShorterRowLeavesExactlyItsFields) {
    WriteBytes(path_, "a,b,c,d\nx,y\n");
    CCSVFile file(WideFromPath(path_), false);
    Row row;
    ASSERT_TRUE(file.ReadRow(row));
    EXPECT_EQ(row.size(), 4u);
    ASSERT_TRUE(file.ReadRow(row));
    EXPECT_EQ(row, (Row{L"x", L"y"}));
    EXPECT_FALSE(file.ReadRow(row));
    EXPECT_EQ(row, (Row{L"x", L"y"}));  // unchanged at the end
}

TEST_F(CsvFileTest, FileWithoutMarkIsReadAsAnsi) {
    // GBK bytes, LF and CR LF line ends, and a last line without its end.
    WriteBytes(path_, "\xD5\xC5\xC8\xFD,\"\xD6\xD0\rtext\"\n1,2\r\nlast");
    EXPECT_EQ(CCSVFile::HasUtf8Bom(WideFromPath(path_)), 0);
    const auto rows = ReadAll(path_);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (Row{L"\u5f20\u4e09", L"\u4e2d\ntext"}));
    EXPECT_EQ(rows[1], (Row{L"1", L"2"}));
    EXPECT_EQ(rows[2], (Row{L"last"}));
}

TEST_F(CsvFileTest, MarkTest) {
    const std::pair<std::string, int> cases[] = {
        {"", 0},
        {"\xEF\xBB", 0},
        {"\xEF\xBB\xBF", 1},
        {"\xEF\xBB\xBF"
         "a,b",
         1},
        {"a,b", 0},
    };
    for (const auto& [bytes, state] : cases) {
        WriteBytes(path_, bytes);
        EXPECT_EQ(CCSVFile::HasUtf8Bom(WideFromPath(path_)), state);
    }
    EXPECT_EQ(CCSVFile::HasUtf8Bom(WideFromPath(dir_ / "missing.csv")), -1);
    EXPECT_TRUE(ReadAll(path_).size() == 1);
}

TEST_F(CsvFileTest, UnopenableFilesThrow) {
    EXPECT_THROW(CCSVFile(WideFromPath(dir_ / "missing.csv"), false), CCSVFileException);
    EXPECT_THROW(CCSVFile(WideFromPath(dir_ / "no" / "folder.csv"), true), CCSVFileException);
}

}  // namespace
