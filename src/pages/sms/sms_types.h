#pragma once
// The message boxes of SmsInfo::type the SMS windows tell apart.

#include <cstdint>

namespace kesto::pages {

inline constexpr int32_t kSmsReceived = 1;
inline constexpr int32_t kSmsSent = 2;
inline constexpr int32_t kSmsFailed = 5;
inline constexpr int32_t kSmsSentBeforeReply = 7;  // the sent status came before the send's answer

}  // namespace kesto::pages
