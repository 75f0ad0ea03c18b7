#include "shell/app/second_instance.h"

#include "connection/bus/window_message_ids.h"
#include "foundation/log.h"
#include "shell/app/post_helpers.h"

namespace kesto::shell {

bool HandOverToFirstInstance(const std::vector<std::wstring>& arguments, const HandOverNames& names) {
    auto link = platform::InstanceLink::Open(names.instance);
    if (!link) return false;
    WriteCommandLineToSharedMemory(arguments, names.block);
    if (!link->Send(kSecondInstanceWakeUp)) KLOG_DEBUG("failed to send message to the other window!");
    return true;
}

bool CheckSingleInstance(std::unique_ptr<platform::SingleInstance>& instance, const HandOverNames& names) {
    instance = std::make_unique<platform::SingleInstance>(names.instance);
    if (instance->IsFirst()) return false;
    if (auto link = platform::InstanceLink::Open(names.instance)) link->Send(kSecondInstanceWakeUp);
    return true;
}

void PostSecondInstanceMessage() { PostToMainWindow(ASYNC_UM_SECOND_INSTANCE, 0, 0); }

bool ListenForSecondInstances(platform::SingleInstance& instance, std::function<void()> wake) {
    return instance.Listen([wake = std::move(wake)](const std::string& message) {
        if (message == kSecondInstanceWakeUp) wake();
    });
}

void OnSecondInstanceMessage(const std::function<void()>& present, const DownloadStarter& startDownload,
                             const CommandLineBlockNames& names) {
    try {
        const std::vector<std::wstring> arguments = ReadCommandLineFromSharedMemory(names);
        if (arguments.size() > 1) ProcessCommandLineArguments(arguments, startDownload);
    } catch (...) {
        KLOG_DEBUG("failed to process command line!");
    }
    if (present) present();
}

}  // namespace kesto::shell
