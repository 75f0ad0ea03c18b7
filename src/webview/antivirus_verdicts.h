#pragma once
// What the last scan reported infected: the removal the anti-virus page asks for is limited to
// these packages, so a page cannot have any other app uninstalled. Written by the page's status
// adapter on the scan thread, read by the page's request delegate; any thread.

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace kesto::webview {

class InfectedPackages {
public:
    // A new scan starts: nothing is reported infected any more.
    void Clear();
    void Add(const std::string& package);
    // The requested packages that the last scan reported infected and that are package names, in
    // the requested order; every other name is logged and dropped.
    std::vector<std::string> KeepReported(const std::vector<std::string>& requested) const;

private:
    mutable std::mutex mutex_;
    std::set<std::string> packages_;
};

}  // namespace kesto::webview
