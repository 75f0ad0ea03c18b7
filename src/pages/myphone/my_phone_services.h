#pragma once
// What the my-phone pages ask of the rest of the program about the phone: the connection type, the
// current device, the data syncs and the reports that learn the phone's properties. The program
// uses the process-wide managers; tests install a recording stand-in with SetMyPhoneServices.

#include <string>

#include "connection/socket/phone_info.h"

namespace kesto::pages {

class IMyPhoneServices {
public:
    virtual ~IMyPhoneServices() = default;
    // The phone is connected over Wi-Fi (no screenshots then).
    virtual bool IsWifiConnection() = 0;
    virtual bool HasCurrentDevice() = 0;
    virtual void CreateCurrentDevice(const std::wstring& serial, const std::wstring& name) = 0;
    // The current phone's serial in the narrow code page; empty without a phone.
    virtual std::string CurrentSerial() = 0;
    virtual void StartSync(const std::string& name) = 0;
    // The usage report and the virus-scan client learn the phone (model not empty).
    virtual void ReportPhone(const connection::PhoneProperties& properties) = 0;
    // The usage report counts a use of a part of the program.
    virtual void ReportModuleAction(const std::string& module, const std::string& action) = 0;
};

// The installed services (the program's own unless a test installed others).
IMyPhoneServices& MyPhoneServices();
// Installs services (null restores the program's own). Not owned.
void SetMyPhoneServices(IMyPhoneServices* services);

}  // namespace kesto::pages
