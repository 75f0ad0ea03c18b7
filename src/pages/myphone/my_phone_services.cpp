/*
 * Forwards what the my-phone pages ask about the phone to the process-wide managers, behind one
 * replaceable interface. MyPhoneServices() hands out the installed object when there is one and
 * otherwise a forwarder without state of its own, built on first use.
 */
#include "pages/myphone/my_phone_services.h"

#include "connection/adb/adb_device.h"
#include "connection/usb/adb_connection.h"
#include "phonedata/sync/sync_manager.h"
#include "foundation/text/text_convert.h"
#include "services/reports/statistics_report.h"
#include "services/virusscan/anti_virus_mrg.h"

namespace kesto::pages {

namespace {

constexpr int kWifiConnection = 0;

class ProgramServices final : public IMyPhoneServices {
public:
    bool IsWifiConnection() override { return connection::AdbConnection::getInstance().getConnectType() == kWifiConnection; }
    bool HasCurrentDevice() override { return connection::AdbDeviceList::getInstance().hasCurrentDevice(); }
    void CreateCurrentDevice(const std::wstring& serial, const std::wstring& name) override {
        connection::AdbDeviceList::getInstance().createCurrentDevice(serial, name);
    }
    std::string CurrentSerial() override {
        return UnicodeToAnsi(connection::AdbDeviceList::getInstance().getCurrentSerial());
    }
    void StartSync(const std::string& name) override {
        // Without a sync manager the request is dropped and the caller is not told.
        if (phonedata::SyncManager* sync = phonedata::SyncManager::GetInstance()) sync->StartSync(name);
    }
    void ReportPhone(const connection::PhoneProperties& properties) override {
        auto& report = services::StatisticsReport::GetInstance();
        report.SetAndroidVersion(properties.kernelVersion);
        report.ReportDevice(true);
        services::AntiVirusMrg::GetInstance().SetPhoneInfo(properties.kernelVersion, properties.imei, properties.phoneModel);
    }
    void ReportModuleAction(const std::string& module, const std::string& action) override {
        services::StatisticsReport::GetInstance().ReportModuleAction(module, action);
    }
};

// Returns a reference to the pointer itself, so the setter can assign through it. Being a local
// static, it is null before the first caller can read it.
IMyPhoneServices*& Installed() {
    static IMyPhoneServices* installed = nullptr;
    return installed;
}

}  // namespace

IMyPhoneServices& MyPhoneServices() {
    static ProgramServices program;
    // Read again on each call: a replacement counts from the next call on, while a reference
    // handed out earlier still names the old object.
    IMyPhoneServices* installed = Installed();
    return installed ? *installed : program;
}

// Only the pointer is kept, so the object must stay alive until another one or null is installed.
void SetMyPhoneServices(IMyPhoneServices* services) { Installed() = services; }

}  // namespace kesto::pages
