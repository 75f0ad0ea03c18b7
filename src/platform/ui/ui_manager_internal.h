#pragma once
// What the sources of the paint manager share (resources, the manager, input); not part of the kit's
// interface.

#include "platform/ui/ui_manager.h"

#include <cstdint>
#include <vector>

namespace DuiLib {

namespace kit {

constexpr UINT kMsgAsyncNotify = 0x7FF0;  // private: flush queued notifications
constexpr UINT kMsgCleanup = 0x7FF1;      // private: delete controls removed with delayed destroy
constexpr UINT kMsgImePreedit = 0x7FF2;   // private: the input method's composition (owned ImePreedit)
constexpr UINT kMsgPicturesChecked = 0x7FF3;  // private: the picture worker is done with a picture the window asked for

// Every paint manager alive, oldest first.
std::vector<CPaintManagerUI*>& Managers();
// Changes whenever a paint manager is made, freed or given its window (UI thread only), so what
// was found in Managers() for a window stands until then.
extern std::uint64_t g_managersGeneration;

}  // namespace kit

}  // namespace DuiLib
