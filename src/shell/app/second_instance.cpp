#include "shell/app/second_instance.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {
namespace {

using Clock = std::chrono::steady_clock;

// How often a later start looks again whether the first instance listens or has gone.
constexpr auto kStartingPoll = std::chrono::milliseconds(50);

void Tell(const char* what) { std::fprintf(stderr, "KestoPCAssistant: %s\n", what); }

// Taken or NotTaken; nullopt when the first refused the command line (it is closing) and never
// acts on it: this start may then wait for the lock.
std::optional<HandOverResult> Deliver(platform::InstanceLink& link, const std::vector<std::wstring>& arguments,
                                      Clock::time_point deadline) {
    const std::optional<std::string> message = HandOverMessage(arguments);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A command line too long to hand over still brings the running program forward.
    switch (link.Send(message ? *message : std::string(kSecondInstanceWakeUp), std::max(left, std::chrono::milliseconds(1)))) {
        case platform::Delivery::Taken: break;
        case platform::Delivery::Refused:
            KLOG_INFO("the running program is closing and did not take this start's command line");
            return std::nullopt;
        case platform::Delivery::TimedOut:
            KLOG_DEBUG("failed to send message to the other window!");
            Tell("the running program did not take this start's command line");
            return HandOverResult::NotTaken;
    }
    if (!message) {
        Tell("the command line is too long to hand over to the running program");
        return HandOverResult::NotTaken;
    }
    KLOG_INFO("the running program took this start's command line");
    return HandOverResult::Taken;
}

// Each command line with more than the program, oldest first; a failure is logged and the next
// one processed all the same.
void Process(std::vector<std::vector<std::wstring>> lines, const DownloadStarter& startDownload) {
    for (auto& arguments : lines) {
        try {
            if (arguments.size() > 1) ProcessCommandLineArguments(arguments, startDownload);
        } catch (...) {
            KLOG_DEBUG("failed to process command line!");
        }
    }
}

}  // namespace

HandOverResult HandOverToFirstInstance(const std::vector<std::wstring>& arguments, const HandOverSetup& setup) {
    const auto deadline = Clock::now() + setup.patience;
    auto link = platform::InstanceLink::Open(setup.instance);
    if (!link) return HandOverResult::NoFirstInstance;
    return Deliver(*link, arguments, deadline).value_or(HandOverResult::NoFirstInstance);
}

HandOverResult CheckSingleInstance(std::unique_ptr<platform::SingleInstance>& instance,
                                   const std::vector<std::wstring>& arguments, const HandOverSetup& setup) {
    const auto deadline = Clock::now() + setup.patience;
    for (;;) {
        instance = std::make_unique<platform::SingleInstance>(setup.instance);
        if (!instance->Available()) {
            Tell("no private runtime folder of this user for the single-instance lock; not starting, as the program "
                 "may be running already");
            return HandOverResult::NotTaken;
        }
        if (instance->IsFirst()) return HandOverResult::NoFirstInstance;
        if (auto link = platform::InstanceLink::Open(setup.instance)) {
            if (auto result = Deliver(*link, arguments, deadline)) return *result;
        }
        if (Clock::now() >= deadline) {
            KLOG_DEBUG("failed to send message to the other window!");
            Tell("the running program neither took this start's command line nor ended in time; it was not handed over");
            return HandOverResult::NotTaken;
        }
        std::this_thread::sleep_for(kStartingPoll);
    }
}

void PostSecondInstanceMessage() { PostToMainWindow(ASYNC_UM_SECOND_INSTANCE, 0, 0); }

bool ListenForSecondInstances(platform::SingleInstance& instance, std::function<void()> wake, CommandLineInbox& inbox) {
    return instance.Listen([wake = std::move(wake), &inbox](const std::string& message,
                                                            platform::SingleInstance::Receipt& receipt) {
        auto arguments = HandedOverArguments(message);
        if (!arguments) return;  // not a hand-over: no receipt
        const bool bare = arguments->empty();
        if (!inbox.PutConfirmed(std::move(*arguments), [&] { return receipt.Send(); })) {
            KLOG_DEBUG("a later start's command line was not taken (the program is closing, or the start stopped waiting)");
            return;
        }
        KLOG_DEBUG("%s", bare ? "the later start handed over no command line" : "took a later start's command line");
        wake();
    });
}

void StopTakingSecondInstances(platform::SingleInstance& instance, const DownloadStarter& startDownload,
                               CommandLineInbox& inbox) {
    auto lines = inbox.Close();
    instance.StopListening();
    KLOG_INFO("later starts are no longer taken; %zu command line(s) taken are processed now", lines.size());
    Process(std::move(lines), startDownload);
}

void OnSecondInstanceMessage(const std::function<void()>& present, const DownloadStarter& startDownload,
                             CommandLineInbox& inbox) {
    Process(inbox.TakeAll(), startDownload);
    if (present) present();
}

}  // namespace kesto::shell
