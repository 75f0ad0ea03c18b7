/*
 * Turns raw phone figures into display text. Storage counts go through Megabytes and
 * FormatMegabytes, and the details become label and text pairs that the caller matches to controls
 * by name. No state is kept between calls.
 */
#include "pages/myphone/phone_info_texts.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "foundation/text/text_convert.h"

namespace kesto::pages {

namespace {

constexpr double kBytesPerMegabyte = 1048576.0;

// Both factors become double before multiplying: 1024000 blocks of 4096 bytes pass the int range,
// yet give 4000 MB here.
double Megabytes(int blocks, int blockSize) {
    return static_cast<double>(blocks) * static_cast<double>(blockSize) / kBytesPerMegabyte;
}

std::wstring Printf(const wchar_t* format, double value) {
    wchar_t buffer[64];
    std::swprintf(buffer, std::size(buffer), format, value);
    return buffer;
}

std::wstring Ansi(const std::string& text) { return AnsiToUnicode(text); }

}  // namespace

std::wstring FormatMegabytes(double megabytes) {
    return megabytes >= 1024 ? Printf(L"%.01fG", megabytes / 1024) : Printf(L"%.01fM", megabytes);
}

// Used space is the total less the available blocks. With 1024000 blocks of 4096 bytes and 256000
// available, 3000 of 4000 MB are used: "2.9G" of "3.9G", 75 percent.
std::optional<StorageUsage> DescribeStorage(const connection::StorageFigures& figures) {
    if (figures.blockCount <= 0) return std::nullopt;
    const double total = Megabytes(figures.blockCount, figures.blockSize);
    const double free = Megabytes(figures.availableBlocks, figures.blockSize);
    StorageUsage usage{FormatMegabytes(total - free), FormatMegabytes(total), 0};
    if (total > 0) usage.percent = static_cast<int>((total - free) * 100 / total);
    return usage;
}

const wchar_t* BatteryIcon(const std::string& header) {
    // Text after the digits is ignored. A bound belongs to the higher band: 19 gives the first
    // icon, 20 the second, 90 to 100 the fourth.
    const long level = std::strtol(header.c_str(), nullptr, 10);
    if (level < 0 || level > 100) return nullptr;
    if (level < 20) return L"ico_dianliang1.png";
    if (level < 50) return L"ico_dianliang2.png";
    if (level < 90) return L"ico_dianliang3.png";
    return L"ico_dianliang4.png";
}

std::vector<DetailText> PhoneDetailTexts(const connection::PhoneProperties& p) {
    wchar_t ram[48] = L"Unknown";
    // A negative figure leaves "Unknown" standing; 2097152 gives "RAM: 2048MB".
    if (p.ram >= 0) std::swprintf(ram, std::size(ram), L"RAM: %dMB", p.ram / 1024);
    wchar_t resolution[64];
    std::swprintf(resolution, std::size(resolution), L"屏幕分辨率: %d x %d", p.resolutionX, p.resolutionY);
    return {
        {L"PIFW_Phone_Model", L"手机型号: " + Ansi(p.phoneModel)},
        {L"PIFW_CPU", L"处理器: " + Ansi(p.cpu)},
        {L"PIFW_RAM", ram},
        {L"PIFW_Resolution", resolution},
        {L"PIFW_Os_Version", L"系统版本: " + Ansi(p.osVersion)},
        {L"PIFW_Kernel_Version", L"内核版本: Android " + Ansi(p.kernelVersion)},
        {L"PIFW_Network_Operator", L"运营商: " + Ansi(p.networkOperator)},
        {L"PIFW_Network_Type", L"网络类型: " + Ansi(p.networkType)},
        {L"PIFW_IMEI", L"IMEI: " + Ansi(p.imei)},
    };
}

}  // namespace kesto::pages
