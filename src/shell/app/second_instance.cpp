/*
 * Decides whether this process becomes the running program or gives its command line to the one
 * already there, and handles such command lines on the receiving side. Both sending functions go
 * through Deliver and share one deadline rule; CheckSingleInstance also competes for the lock. On
 * the receiving side the listener's callback fills the inbox and wakes the UI thread, which drains
 * it through Process. Closing the inbox ends that flow, and what it still held goes through
 * Process as well.
 */
#include "shell/app/second_instance.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {
namespace {

using Clock = std::chrono::steady_clock;

void Tell(const std::string& what) { std::fprintf(stderr, "KestoPCAssistant: %s\n", what.c_str()); }

// Taken or NotTaken; nullopt when the first refused the command line (it is closing) and never
// acts on it: this start may then wait for the lock.
std::optional<HandOverResult> Deliver(platform::InstanceLink& link, const std::vector<std::wstring>& arguments,
                                      Clock::time_point deadline) {
    // Empty when the command line does not fit the block; the wake-up then goes out alone and the
    // result below is NotTaken even though it was delivered.
    const std::optional<std::string> message = HandOverMessage(arguments);
    // Time already spent opening the link or waiting for the lock counts against the patience.
    // With 30 s allowed and 31 s gone, this is -1000 ms, which the call below raises to 1 ms so
    // that Send never gets a zero or negative wait.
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
            // The first element is the program itself, so a single element leaves nothing to act
            // on.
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
    // A refusal comes back as nullopt and is reported as NoFirstInstance, so the caller goes on to
    // CheckSingleInstance and waits for the closing program's lock there.
    return Deliver(*link, arguments, deadline).value_or(HandOverResult::NoFirstInstance);
}

HandOverResult CheckSingleInstance(std::unique_ptr<platform::SingleInstance>& instance,
                                   const std::vector<std::wstring>& arguments, const HandOverSetup& setup) {
    const auto deadline = Clock::now() + setup.patience;
    std::optional<HandOverResult> handedOver;
    // The time offered by ClaimInstance is ignored because Deliver works from the deadline above.
    // A refusal returns false, meaning nothing is settled yet; Taken and NotTaken both return
    // true, as either one is a final answer.
    const auto handOver = [&](platform::InstanceLink& link, std::chrono::milliseconds) {
        handedOver = Deliver(link, arguments, deadline);
        return handedOver.has_value();
    };
    switch (platform::ClaimInstance(setup.instance, instance, setup.patience, handOver)) {
        case platform::Claim::First:
            KLOG_INFO("this start holds the single-instance lock and runs as the program");
            return HandOverResult::NoFirstInstance;
        // The dereference relies on HandedOver being reported only after the callback returned
        // true, which it does only with a value stored.
        case platform::Claim::HandedOver: return *handedOver;
        case platform::Claim::Unavailable:
            // Reads the problem text from the instance, so ClaimInstance has to have filled the
            // pointer in this case too.
            Tell(instance->Problem() + "; not starting, as the program may be running already");
            return HandOverResult::NotTaken;
        case platform::Claim::Unreachable:
            KLOG_DEBUG("failed to send message to the other window!");
            Tell("the running program cannot take command lines from later starts (it could not listen); this "
                 "start's command line was not handed over");
            return HandOverResult::NotTaken;
        case platform::Claim::OutOfTime: break;
    }
    KLOG_DEBUG("failed to send message to the other window!");
    Tell("the running program neither took this start's command line nor ended in time; it was not handed over");
    return HandOverResult::NotTaken;
}

void PostSecondInstanceMessage() { PostToMainWindow(ASYNC_UM_SECOND_INSTANCE, 0, 0); }

// The callback keeps a reference to the inbox, which must therefore outlive the listening; the
// wake function is moved in and owned by it.
bool ListenForSecondInstances(platform::SingleInstance& instance, std::function<void()> wake, CommandLineInbox& inbox) {
    return instance.Listen([wake = std::move(wake), &inbox](const std::string& message,
                                                            platform::SingleInstance::Receipt& receipt) {
        auto arguments = HandedOverArguments(message);
        if (!arguments) return;  // not a hand-over: no receipt
        // Noted now because the arguments are moved into the inbox before the log line needs this.
        const bool bare = arguments->empty();
        if (!inbox.PutConfirmed(std::move(*arguments), [&] { return receipt.Send(); })) {
            KLOG_DEBUG("a later start's command line was not taken (the program is closing, or the start stopped waiting)");
            return;
        }
        KLOG_DEBUG("%s", bare ? "the later start handed over no command line" : "took a later start's command line");
        // Runs for a bare wake-up too: nothing was queued, but the window still has to come
        // forward.
        wake();
    });
}

void StopTakingSecondInstances(platform::SingleInstance& instance, const DownloadStarter& startDownload,
                               CommandLineInbox& inbox) {
    // The inbox closes before the listener stops, so a start arriving in between gets no receipt.
    // In the other order, one could be confirmed after the last look at the inbox. Processing
    // comes last, when no more can arrive.
    auto lines = inbox.Close();
    instance.StopListening();
    KLOG_INFO("later starts are no longer taken; %zu command line(s) taken are processed now", lines.size());
    Process(std::move(lines), startDownload);
}

void OnSecondInstanceMessage(const std::function<void()>& present, const DownloadStarter& startDownload,
                             CommandLineInbox& inbox) {
    // One call empties the inbox. If two starts queue lines before the first message is handled,
    // that message processes both and the second only brings the window forward.
    Process(inbox.TakeAll(), startDownload);
    if (present) present();
}

}  // namespace kesto::shell
