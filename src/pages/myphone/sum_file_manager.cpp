// The summary page opens the phone's file manager.

#include "pages/myphone/my_phone_sum_ui.h"

namespace kesto::pages {

void MyPhoneSumUI::OnFileManagerClick(DuiLib::TNotifyUI&) {}

}  // namespace kesto::pages
