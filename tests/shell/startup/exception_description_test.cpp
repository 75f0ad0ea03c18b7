// Every exception code gets its description line and the crash report.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "connection/bus/window_messages.h"
#include "shell/app/exception_description.h"
#include "support/log_capture.h"

namespace kesto::shell {
namespace {

// Installs itself as the process-wide error reporter for as long as it lives, so it has to be
// created before the call under test. The destructor uninstalls it, which keeps later reports from
// reaching a destroyed object.
class RecordingReporter : public kesto::connection::IErrorReporter {
public:
    RecordingReporter() { kesto::connection::SetErrorReporter(this); }
    ~RecordingReporter() { kesto::connection::SetErrorReporter(nullptr); }
    void ReportErrorToServer(int32_t code, const char* text) override { reports.push_back({code, text}); }
    std::vector<std::pair<int32_t, std::string>> reports;
};

struct CodeCase {
    uint32_t code;
    const char* line;  // the error line as logged
};

// Prints the code in hex, so that a failing row can be found in the table by its value.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << std::hex << c.code; }

class DescribeExceptionCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(DescribeExceptionCodeTest, LogsItsDescriptionAndReportsTheCrash) {
    const CodeCase& c = GetParam();
    RecordingReporter reporter;
    test::LogCapture log;
    EXPECT_EQ(DescribeExceptionCode(c.code), 1);
    // Exactly one line may be logged. The assertion also guards the element access that follows.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].priority, log4cpp::Priority::ERROR);
    EXPECT_EQ(log.Lines()[0].message, c.line);
    char expected[64];
    // The report carries the code as a signed number while the log line has it in hex: 0xC0000005
    // is logged as c0000005 and reported as -1073741819.
    std::snprintf(expected, sizeof expected, "kesto crash, the error code is: %d", static_cast<int32_t>(c.code));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_EQ(reporter.reports[0].first, 201);
    EXPECT_EQ(reporter.reports[0].second, expected);
}

// Different codes may share a description, as 0xC000008D, 0xC0000090 and 0xC0000093 do. The last
// two rows show the fallback text for codes without a description of their own. The hex digits
// carry no prefix or padding, so code 0 ends in a plain 0.
INSTANTIATE_TEST_SUITE_P(
    EveryRow, DescribeExceptionCodeTest,
    ::testing::Values(CodeCase{0xC0000005, "存储保护异常，错误代码：c0000005\n"},
                      CodeCase{0x80000002, "数据类型未对齐异常，错误代码：80000002\n"},
                      CodeCase{0x80000003, "中断异常，错误代码：80000003\n"},
                      CodeCase{0x80000004, "单步中断异常，错误代码：80000004\n"},
                      CodeCase{0xC000008C, "数组越界异常，错误代码：c000008c\n"},
                      CodeCase{0xC000008D, "浮点数计算异常，错误代码：c000008d\n"},
                      CodeCase{0xC0000090, "浮点数计算异常，错误代码：c0000090\n"},
                      CodeCase{0xC0000093, "浮点数计算异常，错误代码：c0000093\n"},
                      CodeCase{0xC0000094, "被0除异常，错误代码：c0000094\n"},
                      CodeCase{0xC0000095, "数据溢出异常，错误代码：c0000095\n"},
                      CodeCase{0xC0000006, "页错误异常，错误代码：c0000006\n"},
                      CodeCase{0xC000001D, "非法指令异常，错误代码：c000001d\n"},
                      CodeCase{0xC00000FD, "堆栈溢出异常，错误代码：c00000fd\n"},
                      CodeCase{0xC0000008, "无效句病异常，错误代码：c0000008\n"},
                      CodeCase{0xE06D7363, "用户自定义的软件异常，错误代码：e06d7363\n"},
                      CodeCase{0x20000001, "用户自定义的软件异常，错误代码：20000001\n"},
                      CodeCase{0xC0000096, "其它异常，错误代码：c0000096\n"},
                      CodeCase{0x00000000, "其它异常，错误代码：0\n"}));

// Codes with the top bit set turn negative: 3221225477 - 4294967296 = -1073741819. 0x20000001 has
// that bit clear and stays 536870913.
TEST(CrashReportText, IsTheCodeAsASignedNumber) {
    EXPECT_EQ(CrashReportText(0xC0000005), "kesto crash, the error code is: -1073741819");
    EXPECT_EQ(CrashReportText(0x20000001), "kesto crash, the error code is: 536870913");
}

}  // namespace
}  // namespace kesto::shell
