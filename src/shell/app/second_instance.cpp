#include "shell/app/second_instance.h"

#include <algorithm>
#include <cstdio>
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

HandOverResult Deliver(platform::InstanceLink& link, const std::vector<std::wstring>& arguments,
                       Clock::time_point deadline) {
    const std::optional<std::string> message = HandOverMessage(arguments);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A command line too long to hand over still brings the running program forward.
    if (!link.Send(message ? *message : std::string(kSecondInstanceWakeUp), std::max(left, std::chrono::milliseconds(1)))) {
        KLOG_DEBUG("failed to send message to the other window!");
        Tell("the running program did not take this start's command line");
        return HandOverResult::NotTaken;
    }
    if (!message) {
        Tell("the command line is too long to hand over to the running program");
        return HandOverResult::NotTaken;
    }
    return HandOverResult::Taken;
}

}  // namespace

HandOverResult HandOverToFirstInstance(const std::vector<std::wstring>& arguments, const HandOverSetup& setup) {
    const auto deadline = Clock::now() + setup.patience;
    auto link = platform::InstanceLink::Open(setup.instance);
    if (!link) return HandOverResult::NoFirstInstance;
    return Deliver(*link, arguments, deadline);
}

HandOverResult CheckSingleInstance(std::unique_ptr<platform::SingleInstance>& instance,
                                   const std::vector<std::wstring>& arguments, const HandOverSetup& setup) {
    const auto deadline = Clock::now() + setup.patience;
    for (;;) {
        instance = std::make_unique<platform::SingleInstance>(setup.instance);
        if (instance->IsFirst()) return HandOverResult::NoFirstInstance;
        if (auto link = platform::InstanceLink::Open(setup.instance)) return Deliver(*link, arguments, deadline);
        if (Clock::now() >= deadline) {
            KLOG_DEBUG("failed to send message to the other window!");
            Tell("the running program did not finish starting; this start's command line was not handed over");
            return HandOverResult::NotTaken;
        }
        std::this_thread::sleep_for(kStartingPoll);
    }
}

void PostSecondInstanceMessage() { PostToMainWindow(ASYNC_UM_SECOND_INSTANCE, 0, 0); }

bool ListenForSecondInstances(platform::SingleInstance& instance, std::function<void()> wake, CommandLineInbox& inbox) {
    return instance.Listen([wake = std::move(wake), &inbox](const std::string& message) {
        auto arguments = HandedOverArguments(message);
        if (!arguments) return;
        if (arguments->empty()) KLOG_DEBUG("the later start handed over no command line");
        else inbox.Put(std::move(*arguments));
        wake();
    });
}

void OnSecondInstanceMessage(const std::function<void()>& present, const DownloadStarter& startDownload,
                             CommandLineInbox& inbox) {
    for (auto& arguments : inbox.TakeAll()) {
        try {
            if (arguments.size() > 1) ProcessCommandLineArguments(arguments, startDownload);
        } catch (...) {
            KLOG_DEBUG("failed to process command line!");
        }
    }
    if (present) present();
}

}  // namespace kesto::shell
