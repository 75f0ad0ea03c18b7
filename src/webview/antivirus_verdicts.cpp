/*
 * Keeps the scan's findings in a set behind one mutex and filters removal requests through it.
 */
#include "webview/antivirus_verdicts.h"

#include "foundation/log.h"
#include "services/apps/package_name.h"
#include "webview/log_text.h"

namespace kesto::webview {

void InfectedPackages::Clear() {
    std::lock_guard lock(mutex_);
    packages_.clear();
}

void InfectedPackages::Add(const std::string& package) {
    std::lock_guard lock(mutex_);
    packages_.insert(package);
}

std::vector<std::string> InfectedPackages::KeepReported(const std::vector<std::string>& requested) const {
    std::vector<std::string> kept;
    // Held for the whole loop, so one request is judged against one state of the set, even as a
    // new scan clears it.
    std::lock_guard lock(mutex_);
    for (const std::string& package : requested) {
        // A package requested twice is kept twice.
        if (kesto::services::IsValidPackageName(package) && packages_.count(package) > 0) {
            kept.push_back(package);
        } else {
            KLOG_ERROR("refused to uninstall \"%s\": the last scan did not report it infected",
                       LogLine(package).c_str());
        }
    }
    return kept;
}

}  // namespace kesto::webview
