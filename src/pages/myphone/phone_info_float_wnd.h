#pragma once
// The phone-details window: a small popup below the summary page's "PhoneSumAbout" that shows
// the phone's model, processor, memory, screen, system, operator, network and IMEI while the
// pointer rests there. It is created and shown at once, deletes itself when its window goes and
// then tells its close listener.

#include "connection/socket/phone_info.h"
#include "shell/controls/float_wnd.h"

namespace kesto::pages {

class PhoneInfoFloatWnd : public shell::FloatWnd {
public:
    // `rect` in screen pixels: the window is placed at its top left with the skin's size.
    PhoneInfoFloatWnd(DuiLib::RECT rect, connection::PhoneProperties properties);

    void InitWindow() override;

protected:
    DuiLib::CDuiString GetSkinFolder() override { return L"skins\\green\\"; }
    DuiLib::CDuiString GetSkinFile() override { return L"FloatPhoneInfoWnd.xml"; }

private:
    DuiLib::RECT m_rect;
    connection::PhoneProperties m_properties;
};

}  // namespace kesto::pages
