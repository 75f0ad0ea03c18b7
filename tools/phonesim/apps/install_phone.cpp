/*
 * Plays the person holding the phone: answers delete, install and uninstall requests from the link
 * and reports separately what that person decided. For an install or uninstall the hook records
 * the request, takes the next queued decision and returns a fixed answer; for Accept or Cancel it
 * also hands Play an event. One worker thread waits out the delay and runs the events in order,
 * updating the app model and pushing to the attached server. Queues, settings and records share
 * one mutex, and one condition variable serves the worker, WaitIdle and the destructor.
 */
#include "phonesim/apps/install_phone.h"

#include "phonesim/link/commands.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <sstream>

namespace kesto::phonesim {

namespace {

constexpr int kApps = 0x100;
constexpr int kDeleteTemp = 0x202;
constexpr int kInstall = 0x30;
constexpr int kUninstall = 0x31;

// The first string of a JSON array ("" when the content is not one).
std::string FirstArrayString(const std::string& content) {
    try {
        // Text that does not parse and JSON that is not an array both throw and end as "" below;
        // ["/a","/b"] gives "/a".
        Poco::JSON::Parser parser;
        auto array = parser.parse(content).extract<Poco::JSON::Array::Ptr>();
        if (array && array->size() > 0) return array->getElement<std::string>(0);
    } catch (const std::exception&) {
    }
    return {};
}

}  // namespace

std::string DeviceMessageJson(int type, const std::string& package) {
    Poco::JSON::Object object;
    object.set("type", type);
    object.set("header", "apps");
    object.set("body", package);
    std::ostringstream out;
    Poco::JSON::Stringifier::stringify(object, out);
    return out.str();
}

InstallPhone::~InstallPhone() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The worker exists only once an event was played. Events still queued are dropped; one
    // already running is waited for.
    if (worker_.joinable()) worker_.join();
}

void InstallPhone::Attach(LinkServer& server) {
    std::lock_guard lock(mutex_);
    server_ = &server;
}

LinkServer* InstallPhone::Server() const {
    std::lock_guard lock(mutex_);
    return server_;
}

void InstallPhone::SetDeleteAnswer(std::string answer) {
    std::lock_guard lock(mutex_);
    deleteAnswer_ = std::move(answer);
}

void InstallPhone::SetInstalledApp(std::function<SimApp(const std::string&)> app) {
    std::lock_guard lock(mutex_);
    installedApp_ = std::move(app);
}

void InstallPhone::QueueInstallDecision(PhoneDecision decision) {
    std::lock_guard lock(mutex_);
    installDecisions_.push_back(decision);
}

void InstallPhone::QueueUninstallDecision(PhoneDecision decision) {
    std::lock_guard lock(mutex_);
    uninstallDecisions_.push_back(decision);
}

void InstallPhone::SetDecisionDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    delay_ = delay;
}

std::vector<std::string> InstallPhone::DeletedPaths() const {
    std::lock_guard lock(mutex_);
    return deleted_;
}

std::vector<std::string> InstallPhone::InstallRequests() const {
    std::lock_guard lock(mutex_);
    return installs_;
}

std::vector<std::string> InstallPhone::UninstallRequests() const {
    std::lock_guard lock(mutex_);
    return uninstalls_;
}

bool InstallPhone::WaitIdle(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // busy_ covers the event already taken off the queue, including its delay; an empty queue
    // alone would report idle too early. False means the timeout passed first.
    return changed_.wait_for(lock, timeout, [this] { return events_.empty() && !busy_; });
}

PhoneDecision InstallPhone::Next(std::deque<PhoneDecision>& queue) {
    // The caller holds the mutex. With no decisions queued the phone agrees to everything.
    if (queue.empty()) return PhoneDecision::Accept;
    PhoneDecision decision = queue.front();
    queue.pop_front();
    return decision;
}

void InstallPhone::Play(std::function<void()> event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    // Started on the first event and checked under the lock, so two hook calls cannot start two
    // workers.
    if (!worker_.joinable()) worker_ = std::thread([this] { RunEvents(); });
    changed_.notify_all();
}

void InstallPhone::RunEvents() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !events_.empty(); });
        if (stopping_) return;
        auto event = std::move(events_.front());
        events_.pop_front();
        busy_ = true;
        // The delay counts from here, once per event: at 100 ms, two events played together run
        // about 100 and 200 ms later, plus the time the first one takes. Stopping cuts the wait
        // short and skips the event.
        const auto delay = delay_;
        // The decision comes after the answer to the request, as a person needs a moment.
        if (changed_.wait_for(lock, delay, [this] { return stopping_; })) return;
        // Events call Server(), which locks the same mutex, so running them with it held would
        // deadlock.
        lock.unlock();
        event();
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

LinkServer::RequestHook InstallPhone::Hook(LinkServer::RequestHook next) {
    return [this, next](const ReceivedPacket& received) -> std::optional<std::vector<LinkPacket>> {
        const LinkPacket& p = received.packet;
        if (p.cmd == kFiles && p.subcmd == kDeleteTemp) {
            std::lock_guard lock(mutex_);
            deleted_.push_back(FirstArrayString(p.content));
            return std::vector<LinkPacket>{{kFiles, kDeleteTemp, 1, 1, "", deleteAnswer_}};
        }
        if (p.cmd == kApps && p.subcmd == kInstall) {
            const std::string path = p.content;
            PhoneDecision decision = PhoneDecision::Accept;
            SimApp app;
            {
                std::lock_guard lock(mutex_);
                installs_.push_back(path);
                decision = Next(installDecisions_);
                if (installedApp_) {
                    // Called with the mutex held, so the function set here must not call back into
                    // this InstallPhone.
                    app = installedApp_(path);
                } else {
                    app.package = "com.phonesim.pushed";
                    app.label = "pushed";
                }
            }
            // A decision other than Accept or Cancel plays nothing: the request is recorded and
            // answered, but no event follows.
            if (decision == PhoneDecision::Accept) {
                // The app is captured by value, since the event runs on the worker and may outlast
                // this call. With no server attached, the app is not added to the model either.
                Play([this, app] {
                    if (LinkServer* server = Server()) apps_.PushInstalled(*server, app);
                });
            } else if (decision == PhoneDecision::Cancel) {
                Play([this, app] {
                    if (LinkServer* server = Server()) server->PushDeviceMessage(DeviceMessageJson(4, app.package));
                });
            }
            // The answer is the same whatever was decided; the decision shows only in the event.
            return std::vector<LinkPacket>{{kApps, kInstall, 1, 1, "", "install"}};
        }
        if (p.cmd == kApps && p.subcmd == kUninstall) {
            const std::string package = p.content;
            PhoneDecision decision = PhoneDecision::Accept;
            {
                std::lock_guard lock(mutex_);
                uninstalls_.push_back(package);
                decision = Next(uninstallDecisions_);
            }
            if (decision == PhoneDecision::Accept) {
                Play([this, package] {
                    LinkServer* server = Server();
                    if (!server) return;
                    // The device message goes out before the model changes; PushRemoved then drops
                    // the package and sends its own event.
                    server->PushDeviceMessage(DeviceMessageJson(5, package));
                    apps_.PushRemoved(*server, package);
                });
            } else if (decision == PhoneDecision::Cancel) {
                Play([this, package] {
                    if (LinkServer* server = Server()) server->PushDeviceMessage(DeviceMessageJson(3, package));
                });
            }
            return std::vector<LinkPacket>{{kApps, kUninstall, 1, 1, "", "uninstall"}};
        }
        if (next) return next(received);
        return std::nullopt;
    };
}

}  // namespace kesto::phonesim
