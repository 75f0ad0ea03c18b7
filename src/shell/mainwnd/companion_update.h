#pragma once
// The companion app on the phone: reinstalled from the program folder when it reports a version
// code this program does not speak with (outside 305 to 400), once per run.

#include <atomic>

#include "platform/ui/ui_types.h"
#include "shell/mainwnd/main_window_services.h"

namespace kesto::shell {

inline constexpr int kLowestCompanionVersion = 305;
inline constexpr int kHighestCompanionVersion = 400;

// True when the companion app's reported version code asks for a reinstall.
constexpr bool CompanionNeedsUpdate(long versionCode) {
    return versionCode <= 0 || versionCode < kLowestCompanionVersion || versionCode > kHighestCompanionVersion;
}

// The process-wide state of the update: running from the decision until its thread ends; updated
// once one has ended (later version reports are ignored for the rest of the run).
class CompanionUpdateState {
public:
    static CompanionUpdateState& Instance();
    bool Running() const { return running_; }
    bool Updated() const { return updated_; }
    // The version check (UI thread): true when an update must start now (WM_CLIENT_APP_UPDATE).
    bool OnVersionReport(long versionCode);
    void Finished();
    // Back to the state of a new run (tests).
    void Reset();

private:
    std::atomic<bool> running_{false};
    std::atomic<bool> updated_{false};
};

// The update thread's body: closes the link, reinstalls and starts the companion app on the first
// phone, reconnects the link and ends the update. Reports reach `window` only as posted messages.
void UpdateClientApplication(IMainWindowServices& services, DuiLib::HWND window);

}  // namespace kesto::shell
