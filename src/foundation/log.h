#pragma once
// The program's log (KLOG_DEBUG, KLOG_INFO, KLOG_ERROR on the category "kestocategory"). It lives
// in the lowest layer, platform/os/log.h, so that the platform layers log the same way; set-up and
// shutdown are foundation/logging/logger.h.

#include "platform/os/log.h"
