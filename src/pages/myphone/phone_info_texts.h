#pragma once
// What the summary page makes of the phone's information: storage lines, the battery icon and the
// texts of the phone-details window. Pure functions, no controls.

#include <optional>
#include <string>
#include <vector>

#include "connection/socket/phone_info.h"

namespace kesto::pages {

struct StorageUsage {
    std::wstring used;   // "1000.0M", "3.0G"
    std::wstring total;
    int percent = 0;     // used share, truncated; 0 when the total is 0
};

// A size in megabytes as the page writes it: "%.01fG" from 1024 MB on, else "%.01fM".
std::wstring FormatMegabytes(double megabytes);
// Null when the storage reports no blocks (it is not shown then).
std::optional<StorageUsage> DescribeStorage(const connection::StorageFigures& figures);

// The battery icon for the level at the start of a battery message's header; null outside 0-100.
const wchar_t* BatteryIcon(const std::string& header);

struct DetailText {
    const wchar_t* label;
    std::wstring text;
};
// The nine "PIFW_" labels of the phone-details window and their texts.
std::vector<DetailText> PhoneDetailTexts(const connection::PhoneProperties& properties);

}  // namespace kesto::pages
