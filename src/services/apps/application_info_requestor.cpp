/*
 * Turns lists of package names into store queries and writes the answers back into the phone app
 * list. Request builds a query and queues it; the worker in Run posts the front entry and waits
 * until the HTTP thread reports through OnFetchSucceeded or OnFetchFailed. Those two call the
 * callback first and MarkAnswered last, which lets the worker drop the entry and post the next
 * one. The queue, the entry states and the stop flag are shared between these threads under one
 * mutex, and Stop ends the whole cycle for good.
 */
#include "services/apps/application_info_requestor.h"

#include <boost/algorithm/string/predicate.hpp>

#include "connection/driver/cloud_driver_manager.h"
#include "foundation/json/elements.h"
#include "foundation/json/members.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"
#include "foundation/system/system_helpers.h"
#include "foundation/text/text_convert.h"
#include "services/apps/phone_app_list.h"

namespace kesto::services {

namespace {

bool IsSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "name:" at the start with a URI scheme's characters, unless what follows is a port number
// ("host:8080" or "host:8080/path" name a host, not a scheme).
bool HasScheme(std::string_view value) {
    const auto colon = value.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    const std::string_view scheme = value.substr(0, colon);
    if (!((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'))) return false;
    for (char c : scheme)
        if (!IsSchemeChar(c)) return false;
    std::string_view rest = value.substr(colon + 1);
    std::size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    const bool port = digits > 0 && (digits == rest.size() || rest[digits] == '/' || rest[digits] == '?' ||
                                     rest[digits] == '#');
    return !port;
}

// One element of the answer, read whole before anything is stored.
struct StoreOffer {
    std::string name;
    std::string package;
    std::int32_t versionCode = 0;
    std::string versionName;
    std::int64_t size = 0;
    std::string device;
    std::string contentId;
    std::string detailUrl;
    std::string checksum;
    std::string category;
    std::string pic;
};

using json::Member;
using json::NumberMember;
using json::StringMember;

// A number truncated towards zero; out of the target's range is a fault of the answer.
template <typename Integer>
Integer TruncatedMember(const json::Object& object, const char* name) {
    const auto value = json::IntegerMember<Integer>(object, name);
    // The exception leaves ReadOffer before its offer is stored and ends the loop in
    // ParseUpgradeInfo, which then reports the answer as not wholly readable.
    if (!value) throw json::Exception(std::string("number out of range: ") + name);
    return *value;
}

// Reads the members into a local copy, so a fault in a late member such as "pic" cannot leave a
// list record half updated with the earlier ones.
StoreOffer ReadOffer(const json::UnknownElement& element) {
    const json::Object& object = element.AsConstObject();
    StoreOffer offer;
    offer.name = StringMember(object, "name");
    offer.package = StringMember(object, "package");
    offer.versionCode = TruncatedMember<std::int32_t>(object, "versioncode");
    offer.versionName = StringMember(object, "versionname");
    offer.size = TruncatedMember<std::int64_t>(object, "size");
    offer.device = StringMember(object, "device");
    offer.contentId = StringMember(object, "contentid");
    offer.detailUrl = StringMember(object, "detail_url");
    offer.checksum = StringMember(object, "checksum");
    offer.category = StringMember(object, "catename");
    offer.pic = StringMember(object, "pic");
    return offer;
}

void StoreOfferIn(DownloadTaskInfo& record, const StoreOffer& offer) {
    AppInfo* app = record.GetAppInfo();
    record.offerTitle = kesto::AnsiToUnicode(offer.name);
    app->offerVersionCode = offer.versionCode;
    app->offerVersionName = offer.versionName;
    // A size of 0 leaves the offer size already in the record alone, unlike the other fields,
    // which take the new value even when it is empty.
    if (offer.size != 0) record.offerSize = offer.size;
    record.device = offer.device;
    record.contentId = offer.contentId;
    // An empty address comes back as an empty string and is stored; only another scheme gives
    // nullopt, and then the record keeps the detail page it had.
    if (auto detail = StoreDetailAddress(offer.detailUrl))
        record.detailUrl = std::move(*detail);
    else
        KLOG_ERROR("ApplicationInfoRequestor: detail page of %s refused (not http or https)",
                   app->packageName.c_str());
    record.offerChecksum = offer.checksum;
    record.category = offer.category;
    record.offerImageUrl = offer.pic;
}

// The names a and b become [{"package":"a"},{"package":"b"}]. No names give an empty string
// instead of "[]", which Request takes as the sign that there is nothing to send.
std::string BuildRequestBody(const std::vector<std::string>& packages) {
    json::Array array;
    for (const std::string& package : packages) {
        json::Object object;
        object["package"] = json::String(package);
        array.Insert(object);
    }
    if (array.Empty()) return {};
    std::ostringstream out;
    json::Writer::WriteArray(array, out);
    return out.str();
}

}  // namespace

std::optional<std::string> StoreDetailAddress(std::string_view value) {
    if (value.empty()) return std::string();
    if (boost::algorithm::istarts_with(value, "http://") || boost::algorithm::istarts_with(value, "https://"))
        return std::string(value);
    if (HasScheme(value)) return std::nullopt;
    return "http://" + std::string(value);
}

ApplicationInfoRequestor::ApplicationInfoRequestor(PhoneAppList* list,
                                                   ApplicationInfoRequestorSettings settings)
    : list_(list), settings_(std::move(settings)) {}

ApplicationInfoRequestor::~ApplicationInfoRequestor() { Stop(); }

void ApplicationInfoRequestor::SetCallback(IFetchWebAppsCallback* callback) { callback_ = callback; }

void ApplicationInfoRequestor::Start() {
    std::lock_guard lock(mutex_);
    // stopRequested_ is not reset, so a stopped requestor cannot be started again. The new
    // thread's first act in Run is to take this mutex, so it does no work until Start has finished
    // with worker_.
    if (started_ || stopRequested_) return;
    started_ = true;
    worker_ = std::thread([this] { Run(); });
    kesto::SetDebuggerThreadName(worker_.native_handle(), "application_info_request_thread");
}

std::string ApplicationInfoRequestor::Endpoint() const {
    // Trailing slashes are dropped because kAppInfosPath begins with one: "host:80//" ends up as
    // "host:80/software/api/appinfos".
    std::string address = settings_.serverAddress.empty() ? kesto::connection::AssistantServerAddress()
                                                          : settings_.serverAddress;
    while (!address.empty() && address.back() == '/') address.pop_back();
    return address + kAppInfosPath;
}

void ApplicationInfoRequestor::Request(std::vector<std::string> packages) {
    try {
        const std::string body = BuildRequestBody(packages);
        if (body.empty()) return;
        auto entry = std::make_unique<Entry>();
        entry->request = std::make_unique<kesto::HttpRequestAsync>(Endpoint(), body, nullptr, &cancel_);
        entry->request->setResponseHandler(this);
        // The stop flag is tested under the same lock with which Stop empties the queue, so no
        // entry can slip in afterwards. The lock is declared after the entry, so on the early
        // return it is released before the entry's request is destroyed.
        std::lock_guard lock(mutex_);
        if (stopRequested_) return;
        queue_.push_back(std::move(entry));
        condition_.notify_all();
    } catch (const std::exception&) {
        KLOG_ERROR("An exception happens when requesting URL!");
    }
}

void ApplicationInfoRequestor::Stop() {
    std::deque<std::unique_ptr<Entry>> dropped;
    cancel_.stop = true;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        dropped.swap(queue_);
        condition_.notify_all();
    }
    // Outside the lock: a request's destructor waits for its thread, which may be about to report.
    dropped.clear();
    // There is nothing to join when Start was not called or an earlier Stop has joined already,
    // and a thread must not join itself, which would happen if Stop ran on the worker.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

// Only the front entry is ever posted, so at most one query is in flight. The waits have no
// predicate: after each wake the loop tests the stop flag, the queue and the front state again,
// which also covers spurious wakes.
void ApplicationInfoRequestor::Run() {
    std::unique_lock lock(mutex_);
    while (!stopRequested_) {
        if (!queue_.empty() && queue_.front()->state == EntryState::kAnswered) {
            std::unique_ptr<Entry> finished = std::move(queue_.front());
            queue_.pop_front();
            // The join can take a while, and holding the mutex through it would block Request and
            // Stop. Stop may run in that gap, hence the return to the loop's test.
            lock.unlock();
            finished.reset();  // joins the request's thread, which has reported already
            lock.lock();
            continue;
        }
        if (queue_.empty()) {
            condition_.wait(lock);
            continue;
        }
        if (queue_.front()->state != EntryState::kNew) {
            KLOG_DEBUG("ApplicationInfoRequestor: waiting for now, status(%d)...",
                       static_cast<int>(queue_.front()->state));
            condition_.wait(lock);  // the answer notifies
            continue;
        }
        Entry& front = *queue_.front();
        // The lock is held across the post, so a quick answer waits in MarkAnswered until kSent is
        // written; otherwise the mark would be lost and the queue would stand still. A post that
        // does not return 0 goes straight to kAnswered, and the next pass drops it.
        front.state = front.request->postAsync() == 0 ? EntryState::kSent : EntryState::kAnswered;
    }
}

void ApplicationInfoRequestor::MarkAnswered() {
    std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
        // After Stop the queue is empty and a late report changes nothing here. The test for kSent
        // keeps an entry that was not posted yet from being taken for answered.
        if (queue_.front()->state == EntryState::kSent) queue_.front()->state = EntryState::kAnswered;
        condition_.notify_all();
    }
}

void ApplicationInfoRequestor::OnFetchSucceeded(std::stringstream& body) {
    // The pointer is loaded once, so the one tested is the one called. Without a callback the body
    // is not parsed either, and the app list stays as it is.
    if (IFetchWebAppsCallback* callback = callback_.load()) {
        bool readable = true;
        std::vector<std::string> packages = ParseUpgradeInfo(body.str(), &readable);
        // An answer that breaks off after some matches still counts as received, since those
        // offers are already in the list; -1 is reported only when nothing could be used.
        if (!readable && packages.empty())
            callback->OnUpgradeInfoFailed(-1);
        else
            callback->OnUpgradeInfoReceived(std::move(packages));
    }
    MarkAnswered();
}

void ApplicationInfoRequestor::OnFetchFailed(std::int32_t error) {
    if (IFetchWebAppsCallback* callback = callback_.load()) callback->OnUpgradeInfoFailed(error);
    MarkAnswered();
}

std::vector<std::string> ApplicationInfoRequestor::ParseUpgradeInfo(const std::string& body, bool* readable) {
    bool whole = true;
    std::vector<std::string> matched;
    const bool blank = body.find_first_not_of(" \t\r\n") == std::string::npos;
    if (blank || !list_ || list_->GetCount() == 0) {
        KLOG_ERROR("upgradable application list data is empty!");
        // A blank body is unreadable, while an absent or empty app list is not the answer's fault:
        // readable stays true and no package is matched.
        if (readable) *readable = !blank;
        return matched;
    }
    try {
        json::Array array;
        std::istringstream in(body);
        json::Reader::Read(array, in);
        // The names are taken once, before the loop. If the third of three elements is faulty, the
        // first two stay recorded and are returned, and readable becomes false.
        const std::vector<std::string> installed = list_->GetInstalledPackages();
        for (auto it = array.Begin(); it != array.End(); ++it) {
            const StoreOffer offer = ReadOffer(*it);
            for (const std::string& listed : installed) {
                // Letter case is ignored in the comparison, but the list's own spelling is what
                // gets modified and returned, so callers can look the package up again with it.
                if (!boost::algorithm::iequals(listed, offer.package)) continue;
                if (list_->Modify(listed, [&](DownloadTaskInfo& record) { StoreOfferIn(record, offer); }))
                    matched.push_back(listed);
                break;
            }
        }
    } catch (const std::exception&) {
        KLOG_ERROR("failed to parse application list data!");
        whole = false;
    }
    if (readable) *readable = whole;
    return matched;
}

}  // namespace kesto::services
