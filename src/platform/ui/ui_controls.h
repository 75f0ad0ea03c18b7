#pragma once
// The standard controls in one include: label and text, button, option and check box, progress and
// slider, edit and rich edit, the GIF animation, and the containers and layouts they sit in.

#include "platform/ui/ui_button.h"
#include "platform/ui/ui_container.h"
#include "platform/ui/ui_edit.h"
#include "platform/ui/ui_gif.h"
#include "platform/ui/ui_label.h"
#include "platform/ui/ui_layouts.h"
#include "platform/ui/ui_progress.h"
#include "platform/ui/ui_render.h"
