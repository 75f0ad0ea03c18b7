#pragma once
// One running program per user, and what a later start does instead of starting again.
//
// Start-up: HandOverToFirstInstance first. When a first instance of this user is up and listening
// on its per-user socket, the later start writes its command line into the hand-over block, sends
// the wake-up "18132" and ends (exit code 0). Otherwise CheckSingleInstance takes the program's
// per-user lock for the life of the process; when another process holds it (a first instance still
// starting), start-up ends.
//
// The running program: once its main window exists, ListenForSecondInstances turns each wake-up
// from a process of this user into ASYNC_UM_SECOND_INSTANCE posted to the main window, whose
// handler calls OnSecondInstanceMessage on the UI thread: the block's arguments are processed as
// if the program had been started with them, and the window comes forward.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/single_instance.h"
#include "shell/app/command_line_arguments.h"
#include "shell/app/shared_command_line.h"

namespace kesto::shell {

// The program's single-instance name (its title).
inline constexpr const char* kSingleInstanceName = "Kesto手机助手";
// What a later start sends the running program.
inline constexpr const char* kSecondInstanceWakeUp = "18132";

struct HandOverNames {
    std::string instance = kSingleInstanceName;
    CommandLineBlockNames block = ProgramBlockNames();
};

// A later start: when a first instance of this user listens, hands it `arguments` (argv[0]
// first) and returns true; the process then ends with exit code 0. A failed wake-up is logged
// "failed to send message to the other window!".
bool HandOverToFirstInstance(const std::vector<std::wstring>& arguments, const HandOverNames& names = {});

// Takes the program's per-user lock into `instance`, to be kept for the life of the process. True
// when another instance holds it (it is asked to come forward); start-up then ends.
bool CheckSingleInstance(std::unique_ptr<platform::SingleInstance>& instance, const HandOverNames& names = {});

// Posts ASYNC_UM_SECOND_INSTANCE (0, 0) to the main window.
void PostSecondInstanceMessage();

// The running program, once the main window exists: each wake-up of a later start of this user
// calls `wake` on the listener's thread. False when it cannot listen.
bool ListenForSecondInstances(platform::SingleInstance& instance, std::function<void()> wake = PostSecondInstanceMessage);

// The main window's handler of ASYNC_UM_SECOND_INSTANCE, on the UI thread: reads the block and
// processes its arguments when there are more than the program, then calls `present` (show the
// window normally and bring it forward). Nothing escapes: a failure logs "failed to process
// command line!".
void OnSecondInstanceMessage(const std::function<void()>& present,
                             const DownloadStarter& startDownload = ManagerDownloadStarter(),
                             const CommandLineBlockNames& names = ProgramBlockNames());

}  // namespace kesto::shell
