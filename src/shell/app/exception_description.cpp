/*
 * Turns an exception code into a log line and a report text. DescribeExceptionCode logs with the
 * format found in the table and then sends the report.
 */
#include "shell/app/exception_description.h"

#include <cstdio>

#include "connection/bus/window_messages.h"
#include "foundation/log.h"

namespace kesto::shell {
namespace {

struct CodeFormat {
    uint32_t first;
    uint32_t last;
    const char* format;
};

// Ranges include both ends, and the first matching row wins: 0xC0000090 falls in the
// floating-point row. Each format must keep its single %x, because the code is the only argument
// logged with it.
constexpr CodeFormat kFormats[] = {
    {0xC0000005, 0xC0000005, "存储保护异常，错误代码：%x\n"},
    {0x80000002, 0x80000002, "数据类型未对齐异常，错误代码：%x\n"},
    {0x80000003, 0x80000003, "中断异常，错误代码：%x\n"},
    {0x80000004, 0x80000004, "单步中断异常，错误代码：%x\n"},
    {0xC000008C, 0xC000008C, "数组越界异常，错误代码：%x\n"},
    {0xC000008D, 0xC0000093, "浮点数计算异常，错误代码：%x\n"},
    {0xC0000094, 0xC0000094, "被0除异常，错误代码：%x\n"},
    {0xC0000095, 0xC0000095, "数据溢出异常，错误代码：%x\n"},
    {0xC0000006, 0xC0000006, "页错误异常，错误代码：%x\n"},
    {0xC000001D, 0xC000001D, "非法指令异常，错误代码：%x\n"},
    {0xC00000FD, 0xC00000FD, "堆栈溢出异常，错误代码：%x\n"},
    {0xC0000008, 0xC0000008, "无效句病异常，错误代码：%x\n"},
};

// Bit 29 marks application-defined codes in the Windows layout. It is tested only when no row
// matches.
constexpr uint32_t kCustomerBit = 0x20000000;

}  // namespace

const char* ExceptionCodeFormat(uint32_t code) {
    for (const CodeFormat& row : kFormats)
        if (code >= row.first && code <= row.last) return row.format;
    return (code & kCustomerBit) ? "用户自定义的软件异常，错误代码：%x\n" : "其它异常，错误代码：%x\n";
}

std::string CrashReportText(uint32_t code) {
    char text[64];
    // The cast through int32_t makes high codes negative even where long has 64 bits: 0xC0000005
    // is written as -1073741819.
    std::snprintf(text, sizeof text, "kesto crash, the error code is: %ld", static_cast<long>(static_cast<int32_t>(code)));
    return text;
}

int DescribeExceptionCode(uint32_t code) {
    KLOG_ERROR(ExceptionCodeFormat(code), code);
    kesto::connection::ReportErrorToServer(kCrashReportCode, CrashReportText(code).c_str());
    return 1;
}

}  // namespace kesto::shell
