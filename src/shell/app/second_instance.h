#pragma once
// One running program per user, and what a later start does instead of starting again.
//
// Start-up: HandOverToFirstInstance first. When a first instance of this user is up and listening
// on its per-user socket, the later start sends it the wake-up with its command line and ends.
// Otherwise CheckSingleInstance takes the program's per-user lock for the life of the process;
// when another process holds it (a first instance still starting, or closing), this start waits,
// bounded, until that one listens and hands over to it the same way, or until the lock comes free
// and it goes on as the first. A command line the first instance did not take is told on stderr;
// the start then ends with a failure status. A start ends with status 0 only when the first has
// its command line (platform/os/single_instance.h: taken on both sides or on neither).
//
// The running program: once its main window exists, ListenForSecondInstances puts each command
// line a process of this user hands over into the inbox and posts ASYNC_UM_SECOND_INSTANCE to the
// main window, whose handler calls OnSecondInstanceMessage on the UI thread: the waiting command
// lines are processed in the order they came, as if the program had been started with them, and
// the window comes forward. When the main window goes, StopTakingSecondInstances closes the inbox
// and stops the listener before the UI loop ends, and processes what was taken and still waits:
// later starts from then on wait for the lock, and no command line taken is dropped.
//
// Without a private runtime folder of this user for the lock and the socket
// (platform/os/runtime_folder.h) the program does not start: another copy might be running.

#include <chrono>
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

struct HandOverSetup {
    std::string instance = kSingleInstanceName;
    // How long a later start waits for the first instance to finish starting and take its command
    // line, or to finish closing.
    std::chrono::milliseconds patience = std::chrono::seconds(30);
};

enum class HandOverResult {
    NoFirstInstance,  // nobody to hand over to (or the first is closing): this process goes on starting
    Taken,            // the first instance has the command line; this process ends (status 0)
    NotTaken,         // told on stderr; this process ends with a failure status
};

// A later start: when a first instance of this user listens, hands it `arguments` (argv[0]
// first). A wake-up the first does not take is logged "failed to send message to the other
// window!".
HandOverResult HandOverToFirstInstance(const std::vector<std::wstring>& arguments, const HandOverSetup& setup = {});

// Takes the program's per-user lock into `instance`, to be kept for the life of the process.
// NoFirstInstance when this process got it. Otherwise another instance is starting or closing:
// this start waits for it to listen and hands `arguments` over, within the setup's patience; it
// also goes on as the first when the lock comes free meanwhile. NotTaken, told on stderr, when no
// lock can be had (no private runtime folder, or no lock file in it: the message says which), or
// at once when the running program could not listen.
HandOverResult CheckSingleInstance(std::unique_ptr<platform::SingleInstance>& instance,
                                   const std::vector<std::wstring>& arguments, const HandOverSetup& setup = {});

// Posts ASYNC_UM_SECOND_INSTANCE (0, 0) to the main window.
void PostSecondInstanceMessage();

// The running program, once the main window exists: each command line a later start of this user
// hands over goes into `inbox`, then `wake` is called, both on the listener's thread. False when
// it cannot listen (logged; later starts then fail at once, told so).
bool ListenForSecondInstances(platform::SingleInstance& instance, std::function<void()> wake = PostSecondInstanceMessage,
                              CommandLineInbox& inbox = ProgramInbox());

// The main window, as it goes (before the UI loop ends): later starts are no longer taken, the
// listener stops and its socket goes, then each command line taken and not yet processed is
// processed as OnSecondInstanceMessage would (the window is not brought forward).
void StopTakingSecondInstances(platform::SingleInstance& instance,
                               const DownloadStarter& startDownload = ManagerDownloadStarter(),
                               CommandLineInbox& inbox = ProgramInbox());

// The main window's handler of ASYNC_UM_SECOND_INSTANCE, on the UI thread: processes each command
// line waiting in `inbox` that has more than the program, oldest first, then calls `present`
// (show the window normally and bring it forward). Nothing escapes: a failure logs "failed to
// process command line!" and the next command line is processed all the same.
void OnSecondInstanceMessage(const std::function<void()>& present,
                             const DownloadStarter& startDownload = ManagerDownloadStarter(),
                             CommandLineInbox& inbox = ProgramInbox());

}  // namespace kesto::shell
