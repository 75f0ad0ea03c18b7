#pragma once
// The UI kit in one include.

#include "platform/ui/ui_builder.h"
#include "platform/ui/ui_bus.h"
#include "platform/ui/ui_container.h"
#include "platform/ui/ui_layouts.h"
#include "platform/ui/ui_control.h"
#include "platform/ui/ui_controls.h"
#include "platform/ui/ui_combo.h"
#include "platform/ui/ui_list.h"
#include "platform/ui/ui_list_items.h"
#include "platform/ui/ui_virtual_list.h"
#include "platform/ui/ui_manager.h"
#include "platform/ui/ui_markup.h"
#include "platform/ui/ui_render.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/ui_window.h"
#include "platform/ui/ui_menu.h"
