/*
 * Keeps a list of vendor and product ID pairs in memory, loads it from a JSON file and refreshes
 * that file from the assistant server. A refresh goes from the download through a status and
 * version check to the file, and reaches memory by loading the file again, so both sources share
 * one parser. The driver query is separate: it asks the server about one pair and doesn't consult
 * the list. The server address has its own mutex. The list's mutex isn't recursive, so code that
 * holds it must not call the accessors, which lock it themselves.
 */
#include "connection/driver/cloud_driver_manager.h"

#include <boost/property_tree/ptree.hpp>
#include <cmath>
#include <fstream>
#include <sstream>

#include "foundation/http/curl_request.h"
#include "foundation/ini/url_encode.h"
#include "foundation/json/reader.h"
#include "foundation/log.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/tree_readers.h"
#include "platform/os/files.h"
#include "platform/os/folders.h"

namespace fs = std::filesystem;

namespace kesto::connection {
namespace {

// Function-local statics are built on first use, so the address can be read or set even while
// other static objects are still being initialised.
std::mutex& AddressMutex() {
    static std::mutex mutex;
    return mutex;
}
std::string& AddressValue() {
    static std::string address;
    return address;
}

// True for an empty text too, since find_first_not_of then finds nothing.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

}  // namespace

std::string AssistantServerAddress() {
    std::lock_guard lock(AddressMutex());
    return AddressValue();
}

void SetAssistantServerAddress(const std::string& address) {
    std::lock_guard lock(AddressMutex());
    AddressValue() = address;
    while (!AddressValue().empty() && AddressValue().back() == '/') AddressValue().pop_back();
}

int ProcessorArchitectureNumber() {
#if defined(__x86_64__)
    return 9;
#elif defined(__aarch64__)
    return 12;
#else
    return 0;
#endif
}

CCloudDriverManager& CCloudDriverManager::getInstance() {
    static CCloudDriverManager manager(platform::ProgramDirectory() / "driverfile" / "specialdriverlist.conf");
    return manager;
}

// The load result is dropped on purpose of the design here: without a readable file the manager
// simply starts with an empty list and version 0.
CCloudDriverManager::CCloudDriverManager(fs::path listPath) : listPath_(std::move(listPath)) { LoadLocalList(); }

CCloudDriverManager::~CCloudDriverManager() = default;

void CCloudDriverManager::ClearList() {
    std::lock_guard lock(mutex_);
    drivers_.clear();
}

bool CCloudDriverManager::Contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return drivers_.count(key) != 0;
}

bool CCloudDriverManager::Empty() const {
    std::lock_guard lock(mutex_);
    return drivers_.empty();
}

int CCloudDriverManager::version() const {
    std::lock_guard lock(mutex_);
    return version_;
}

fs::path CCloudDriverManager::listPath() const {
    std::lock_guard lock(mutex_);
    return listPath_;
}

// After the switch nothing of the old list remains, so if the new file is missing or bad the
// manager stays empty at version 0.
void CCloudDriverManager::SetListPath(const fs::path& path) {
    {
        // The inner block releases the mutex before LoadLocalList, which locks it again; holding
        // it across that call would deadlock. Readers on other threads can see the empty list in
        // between.
        std::lock_guard lock(mutex_);
        listPath_ = path;
        drivers_.clear();
        version_ = 0;
    }
    LoadLocalList();
}

// Returns false with the current list and version untouched when the file is missing, unreadable
// or malformed. File reading and parsing happen without the lock, which is taken just for the
// final exchange.
bool CCloudDriverManager::LoadLocalList() {
    const fs::path listPath = this->listPath();
    std::error_code ec;
    if (!fs::exists(listPath, ec)) {
        KLOG_DEBUG("not found the cloud driver list configuration file!");
        return false;
    }
    try {
        const std::optional<std::string> text =
            platform::ReadRegularFile(listPath, static_cast<std::size_t>(kMaxReplyBytes));
        if (!text) throw std::runtime_error("unreadable");
        boost::property_tree::ptree tree;
        ReadJsonTree(*text, tree);
        // The new list is built aside and swapped in whole, so a reader never sees half a list
        // and a bad file leaves the old one in place.
        std::map<std::string, std::unique_ptr<CloudDriverEntry>> drivers;
        // These get calls throw when a field is missing or has the wrong type, so one entry
        // without "vid" or "pid" rejects the whole file rather than being skipped.
        const int version = tree.get<int>("version");
        for (const auto& item : tree.get_child("drivers")) {
            auto entry = std::make_unique<CloudDriverEntry>();
            entry->vid = item.second.get<std::string>("vid");
            entry->pid = item.second.get<std::string>("pid");
            // The IDs "18D1" and "4EE7" give the key "18D1_4EE7". The case is kept as the file has
            // it, and emplace keeps the first entry when a key is repeated.
            const std::string key = entry->vid + "_" + entry->pid;
            drivers.emplace(key, std::move(entry));
        }
        std::lock_guard lock(mutex_);
        drivers_ = std::move(drivers);
        version_ = version;
        return true;
    } catch (const std::exception&) {
        KLOG_ERROR("failed load driver list from local!");
        return false;
    }
}

// Sends the version now in memory, 0 if nothing was loaded, and sets body only for a completed
// request with status 200 and a non-empty reply. In the other cases body keeps what the caller
// passed.
bool CCloudDriverManager::FetchList(std::string& body) {
    const std::string server = AssistantServerAddress();
    bool taken = false;
    if (!server.empty()) {
        CurlGlobalInstance();
        KestoHttpMethod<CurlGet> request(server + "/service/driver/efdrlist");
        request.set_query("version=" + std::to_string(version()));
        CurlResponse* response = request.execute();
        if (response && response->succeeded() && response->http_code() == 200 && !response->body().empty()) {
            body = response->body();
            taken = true;
        } else if (response && response->succeeded() && response->http_code() == 200) {
            KLOG_ERROR("cloud driver list is empty!");
        } else {
            KLOG_ERROR("failed to fetch cloud driver list configuration!");
        }
    }
    if (!taken) KLOG_ERROR("failed to fetch cloud driver list!");
    return taken;
}

bool CCloudDriverManager::SaveLocalList(const std::string& body) {
    const fs::path listPath = this->listPath();
    std::error_code ec;
    // The error code is ignored here because a folder that couldn't be created shows up as a
    // failed write just below.
    fs::create_directories(listPath.parent_path(), ec);
    if (!platform::WritePrivateFile(listPath, body)) {
        KLOG_ERROR("failed to save cloud driver list to local!");
        return false;
    }
    return true;
}

// Loads the file first so that the version sent to the server and compared below is the stored
// one. Returns true when the list is current, whether or not anything was replaced; a false return
// means some step of the refresh failed.
bool CCloudDriverManager::SyncList() {
    LoadLocalList();
    std::string body;
    if (!FetchList(body)) return false;
    int serverVersion = 0;
    try {
        boost::property_tree::ptree tree;
        ReadJsonTree(body, tree);
        // Status 1000 is the reply's success code; another value ends the refresh before the
        // stored file is touched.
        if (tree.get<int>("status") != 1000) {
            KLOG_ERROR("server error when fetch cloud driver list! ");
            return false;
        }
        serverVersion = tree.get<int>("version");
    } catch (const std::exception&) {
        KLOG_ERROR("failed parse cloud driver list!");
        return false;
    }
    // With local version 7, a reply of 7 or 6 changes nothing, while 8 is saved and loaded.
    if (version() >= serverVersion) return true;
    // The reply is stored unchanged, which works because LoadLocalList reads the same "version"
    // and "drivers" fields and ignores the rest.
    if (!SaveLocalList(body)) {
        KLOG_ERROR("failed to save cloud driver list to local!");
        return false;
    }
    if (!LoadLocalList()) {
        KLOG_ERROR("failed to load cloud driver list from local!");
        return false;
    }
    std::lock_guard lock(mutex_);
    version_ = serverVersion;
    return true;
}

int CCloudDriverManager::FindDriver(const std::string& vid, const std::string& pid, std::string& url,
                                    std::string& version) {
    KLOG_DEBUG("Check driver for VID:%s, PID:%s", vid.c_str(), pid.c_str());
    const std::string server = AssistantServerAddress();
    std::string os;
    GetOsVersionName(os, true);
    // UrlEncode keeps characters such as "&" or spaces in a value from breaking the query apart.
    // For a 64-bit x86 build the architecture part reads "&arch=9".
    const std::string address = server + "/service/driver/findbyversion" + "?version=0" + "&vid=" + UrlEncode(vid) +
                                "&pid=" + UrlEncode(pid) + "&arch=" + std::to_string(ProcessorArchitectureNumber()) +
                                "&os=" + UrlEncode(os);
    std::ostringstream out;
    if (server.empty() || doGet(address, out) != 0) {
        KLOG_DEBUG("failed to get real driver download URL!");
        return 1;
    }
    const std::string text = out.str();
    if (IsBlank(text)) {
        KLOG_DEBUG("HttpRequest request the driver response failed.");
        return 2;
    }
    KLOG_DEBUG("driver query reply of %d bytes", static_cast<int>(text.size()));
    try {
        json::Object reply;
        std::istringstream in(text);
        json::Reader::Read(reply, in);
        const double code = reply["code"].AsConstNumber();
        if (std::floor(code) != code || code != 1000) return 99;
        const json::Object& data = reply["data"].AsConstObject();
        // Both strings are read before either output is assigned, so a reply that throws here
        // returns 99 and leaves url and version as the caller passed them.
        const std::string foundUrl = data["url"].AsConstString();
        const std::string foundVersion = data["version"].AsConstString();
        url = foundUrl;
        version = foundVersion;
        return 0;
    } catch (const std::exception&) {
        return 99;
    }
}

}  // namespace kesto::connection
