#pragma once
// The assistant server's driver services: the list of vendor and product ID pairs that are phones
// (kept as "driverfile/specialdriverlist.conf" in the program folder and refreshed once at start),
// and the download address of a driver package for one pair.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kesto::connection {

// The assistant server's scheme, host and port ("http://host:port", no trailing "/"). Empty until
// configured: requests then fail without touching the network.
std::string AssistantServerAddress();
void SetAssistantServerAddress(const std::string& address);

struct CloudDriverEntry {
    std::string vid;
    std::string pid;
};

class CCloudDriverManager {
public:
    static CCloudDriverManager& getInstance();

    // A manager on its own list file (the singleton uses the program folder's).
    explicit CCloudDriverManager(std::filesystem::path listPath);
    virtual ~CCloudDriverManager();
    CCloudDriverManager(const CCloudDriverManager&) = delete;
    CCloudDriverManager& operator=(const CCloudDriverManager&) = delete;

    bool LoadLocalList();
    bool SyncList();
    bool FetchList(std::string& body);
    bool SaveLocalList(const std::string& body);
    void ClearList();

    // 0 found (url and version set), 1 request failed, 2 empty reply, 99 not found or unreadable.
    int FindDriver(const std::string& vid, const std::string& pid, std::string& url, std::string& version);

    // The list holds the key vid + "_" + pid exactly (callers choose the case).
    bool Contains(const std::string& key) const;
    bool Empty() const;
    int version() const;
    std::filesystem::path listPath() const;
    // Moves the manager to another list file and loads it (tests).
    void SetListPath(const std::filesystem::path& path);

private:
    std::filesystem::path listPath_;
    mutable std::mutex mutex_;  // guards drivers_ and version_ (readers run on other threads)
    std::map<std::string, std::unique_ptr<CloudDriverEntry>> drivers_;
    int version_ = 0;
};

// The processor architecture number the driver service expects (0 x86, 9 x86-64, 12 ARM64).
int ProcessorArchitectureNumber();

}  // namespace kesto::connection
