#pragma once
// The notification the main window sends its pages as it closes, before the phone link is shut
// down: a page stops its transfers and joins their workers there and then (none may wait on the
// link after it has gone).

namespace kesto::shell {

inline constexpr wchar_t DUI_MSGTYPE_USER_CLOSING[] = L"user_message_closing";

}  // namespace kesto::shell
