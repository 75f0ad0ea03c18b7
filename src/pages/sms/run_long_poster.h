#pragma once
// A message handler that posts to one window by its handle and stays valid for the rest of the
// run. The SMS sender keeps the handler it was given for sent statuses that come late, possibly
// after the window has closed: such posts find no window and their payloads are freed.

#include "connection/bus/window_messages.h"
#include "platform/ui/ui_types.h"

namespace kesto::pages {

// The handler for `window` (one per window; window handles are never reused). Any thread.
connection::IWindowsMessageHandler* RunLongPoster(DuiLib::HWND window);

}  // namespace kesto::pages
