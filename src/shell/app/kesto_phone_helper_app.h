#pragma once
// The application object: InitInstance runs the whole program on the calling (UI) thread —
// start-up, the message loop until the main window is gone, and shutdown.

namespace kesto::shell {

class StartupSteps;

class CKestoPhoneHelperApp {
public:
    explicit CKestoPhoneHelperApp(StartupSteps& steps) : steps_(steps) {}

    // False after a normal run and on every start-up failure; true only in a second instance that
    // handed its command line over.
    bool InitInstance();

private:
    bool StartUp();
    void ShutDown();

    StartupSteps& steps_;
};

}  // namespace kesto::shell
