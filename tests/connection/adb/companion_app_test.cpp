// The companion-app preparation step against the fake adb server: every outcome and what it
// reports to the device manager.

#include "connection/adb/companion_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "connection/adb/adb_server_port.h"
#include "platform/os/folders.h"
#include "support/fake_adb_server.h"
#include "support/temp_dirs.h"

namespace kesto::connection {
namespace {

using test::FakeAdbServer;

// Runs prepareAdbClient against a scripted adb server and checks the events, the final result and
// the requests of each outcome. RecordingHost plays the device manager: it keeps posted codes and
// finish calls in order, can report itself stopped, and can mark the device removed while an
// install is being announced. The fixture scripts a phone on which the steps succeed; a test
// replaces single answers, runs the preparation, then reads the host, the device and the server's
// request log. The device list is a singleton, so tests that change it have to clear it again.
struct RecordingHost : IAdbPreparationHost {
    bool IsStopped() const override { return stopped; }
    void PostDeviceEvent(int32_t code, AdbDevicePtr device) override {
        posted.push_back(code);
        // This runs inside the preparation's own call, so the removal falls right after the
        // install is announced, with no second thread or timing involved.
        if (code == ADB_DEVICE_INSTALLING_CLIENT && removeWhileInstalling)
            device->SetStatus(DEVICE_STATUS_REMOVED);
    }
    void OnConnectFinished(const AdbDevicePtr&, int32_t message, int32_t cause) override {
        finished.emplace_back(message, cause);
    }
    bool stopped = false;
    bool removeWhileInstalling = false;
    std::vector<int32_t> posted;
    // Every call is kept, so a single expected pair also proves that there was no second finish,
    // and an empty list proves a silent end.
    std::vector<std::pair<int32_t, int32_t>> finished;
};

using Finished = std::vector<std::pair<int32_t, int32_t>>;

// These texts must match what the preparation sends character by character, since answers are
// scripted by them and request logs compared with them.
const char kModel[] = "shell:getprop ro.product.model";
const char kList[] = "shell:pm list packages com.zorvik.kesto";
const char kStart[] = "shell:am start -n com.zorvik.kesto/.KestoHomeActivity";
const char kBroadcast[] = "shell:am broadcast -a com.zorvik.kesto.receiver.START_SERVER -f 32";
// The serial and both ports repeat the values from SetUp and must change together with them. The
// first port is on the computer, the second on the phone.
const char kForward[] = "host-serial:P1:forward:tcp:35987;tcp:26187";

class CompanionPreparation : public ::testing::Test {
protected:
    // OutcomesOfEachStep calls this again before each case, so it has to restore every answer a
    // case replaces, as well as the device's name and status.
    void SetUp() override {
        SetAdbServerPort(server_.port());
        SetLinkForwardPorts(35987, 26187);
        platform::SetProgramDirectoryOverride(test::StagedProgramDir());
        server_.On(kModel, "OKAYPhone P1\n");
        server_.On(kList, "OKAYpackage:com.zorvik.kesto\n");
        server_.On(kStart, "OKAYStarting: Intent { cmp=com.zorvik.kesto/.KestoHomeActivity }\n");
        server_.On(kBroadcast, "OKAYBroadcast completed: result=0\n");
        // A forward is answered with two status words, one for the request and one for the forward
        // itself.
        server_.On(kForward, "OKAYOKAY");
        server_.On("sync:", "OKAY");
        server_.OnPrefix("shell:pm install -s -r ", "OKAYSuccess\n");
        server_.OnPrefix("shell:rm -f ", "OKAY");
        device_->SetSerial(L"P1");
        // The generic name is what makes the preparation ask the phone for its model; with a real
        // name, that request and the name event drop out.
        device_->SetName(kGenericDeviceName);
        device_->SetStatus(DEVICE_DRIVER_READY);
    }
    void TearDown() override {
        platform::SetProgramDirectoryOverride(std::nullopt);
        // A successful run makes device_ the current device, which would otherwise carry over into
        // the next test.
        AdbDeviceList::getInstance().clearCurrentDevice();
    }
    // Leaves out the transport requests that select the phone ahead of shell and sync services, so
    // the expected lists show just the steps.
    std::vector<std::string> Requests() const {
        std::vector<std::string> out;
        for (const auto& r : server_.Requests())
            if (r.rfind("host:transport:", 0) != 0) out.push_back(r);
        return out;
    }

    FakeAdbServer server_;
    AdbDevicePtr device_ = std::make_shared<CAdbDevice>();
    RecordingHost host_;
};

TEST_F(CompanionPreparation, InstalledAppGoesStraightToTheServerStart) {
    prepareAdbClient(device_, host_);
    EXPECT_EQ(host_.posted, (std::vector<int32_t>{ADB_DEVICE_NAME_CHANGED}));
    EXPECT_EQ(host_.finished, (Finished{{ADB_DEVICE_READY, 0}}));
    EXPECT_EQ(device_->GetName(), L"Phone P1");
    EXPECT_EQ(device_->GetStatus(), DEVICE_STATUS_READY);
    EXPECT_EQ(AdbDeviceList::getInstance().getCurrentDevice(), device_);
    // The order counts, and there is no sync or pm install request because the package check found
    // the app.
    EXPECT_EQ(Requests(), (std::vector<std::string>{kModel, kList, kStart, kBroadcast, kForward}));
}

TEST_F(CompanionPreparation, OutcomesOfEachStep) {
    struct Case {
        std::string name;
        std::string request;
        std::string reply;
        std::vector<int32_t> posted;
        Finished finished;
        int status;
    };
    // A failed model read gives cause 4 and no name event, with message 13 for an unauthorised
    // phone and 0 otherwise. A refused start, broadcast or forward gives {20, 3}. A package
    // manager that is not up is not taken for a missing app: no install starts and no finish is
    // reported.
    const Case cases[] = {
        {"model read refused: unauthorised",
         kModel,
         FakeAdbServer::Fail("device unauthorized."),
         {},
         {{13, 4}},
         DEVICE_DRIVER_READY},
        {"model read failed otherwise",
         kModel,
         FakeAdbServer::Fail("device offline"),
         {},
         {{0, 4}},
         DEVICE_DRIVER_READY},
        {"package manager not up yet",
         kList,
         "OKAYError: Could not access the Package Manager.  Is the system running?\n",
         {ADB_DEVICE_NAME_CHANGED},
         {},
         DEVICE_DRIVER_READY},
        {"activity start refused",
         kStart,
         FakeAdbServer::Fail("closed"),
         {ADB_DEVICE_NAME_CHANGED},
         {{20, 3}},
         DEVICE_DRIVER_READY},
        {"broadcast refused",
         kBroadcast,
         FakeAdbServer::Fail("closed"),
         {ADB_DEVICE_NAME_CHANGED},
         {{20, 3}},
         DEVICE_DRIVER_READY},
        {"forward refused",
         kForward,
         FakeAdbServer::Fail("cannot bind listener: in use"),
         {ADB_DEVICE_NAME_CHANGED},
         {{20, 3}},
         DEVICE_DRIVER_READY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous case's answer and the name it may have set, so that each case fails
        // at its own step.
        SetUp();
        server_.On(c.request, c.reply);
        RecordingHost host;
        prepareAdbClient(device_, host);
        EXPECT_EQ(host.posted, c.posted);
        EXPECT_EQ(host.finished, c.finished);
        EXPECT_EQ(device_->GetStatus(), c.status);
    }
}

TEST_F(CompanionPreparation, AppStillMissingAfterTheInstallIsAnError) {
    // A bare OKAY is an empty package list, so the app counts as missing.
    server_.On(kList, "OKAY");
    prepareAdbClient(device_, host_);
    // The fake answers the same to both checks: the second check still finds nothing.
    EXPECT_EQ(host_.posted, (std::vector<int32_t>{ADB_DEVICE_NAME_CHANGED, ADB_DEVICE_INSTALLING_CLIENT}));
    EXPECT_EQ(host_.finished, (Finished{{ADB_DEVICE_ERROR, 104}}));
    // One push although the app is still missing: the install is not tried again.
    EXPECT_EQ(server_.Pushes().size(), 1u);
}

TEST_F(CompanionPreparation, FailedInstallReportsItsNotice) {
    server_.On(kList, "OKAY");
    server_.SetSyncDoneReply(FakeAdbServer::Fail("no space"));  // the push fails: no code
    prepareAdbClient(device_, host_);
    // The last event is what sets a failed install apart from one that succeeded but left no app,
    // since both finish with the same pair.
    EXPECT_EQ(host_.posted, (std::vector<int32_t>{ADB_DEVICE_NAME_CHANGED, ADB_DEVICE_INSTALLING_CLIENT,
                                                  ADB_DEVICE_CLIENT_INSTALL_FAILED}));
    EXPECT_EQ(host_.finished, (Finished{{ADB_DEVICE_ERROR, 104}}));
    EXPECT_EQ(device_->GetStatus(), DEVICE_STATUS_INSTALLING_CLIENT);
}

TEST_F(CompanionPreparation, RemovalDuringTheInstallEndsSilently) {
    server_.On(kList, "OKAY");
    host_.removeWhileInstalling = true;
    prepareAdbClient(device_, host_);
    EXPECT_EQ(host_.posted, (std::vector<int32_t>{ADB_DEVICE_NAME_CHANGED, ADB_DEVICE_INSTALLING_CLIENT}));
    // Once the device is marked removed, neither success nor failure of the install is reported.
    EXPECT_TRUE(host_.finished.empty());
    EXPECT_EQ(device_->GetStatus(), DEVICE_STATUS_REMOVED);
}

TEST_F(CompanionPreparation, StoppedOrRemovedDevicesAreLeftAlone) {
    device_->SetName(L"Phone P1");  // a real name: no model read
    device_->SetConnectionState(DEVICE_CONNECTION_REMOVED);
    prepareAdbClient(device_, host_);
    // A removed connection still gets a finish call, with zeros, while the stopped host below gets
    // none.
    EXPECT_EQ(host_.finished, (Finished{{0, 0}}));
    EXPECT_TRUE(Requests().empty());

    RecordingHost stopped;
    stopped.stopped = true;
    // Back to idle, so that in the next run only the stopped host can be the reason that nothing
    // is sent.
    device_->SetConnectionState(DEVICE_CONNECTION_IDLE);
    prepareAdbClient(device_, stopped);
    EXPECT_TRUE(stopped.finished.empty());
    EXPECT_TRUE(Requests().empty());

    RecordingHost named;
    prepareAdbClient(device_, named);
    EXPECT_TRUE(named.posted.empty());  // already named: straight to the package check
    EXPECT_EQ(named.finished, (Finished{{ADB_DEVICE_READY, 0}}));
    // The log covers the whole test, so this also confirms that the first two runs sent nothing.
    EXPECT_EQ(Requests(), (std::vector<std::string>{kList, kStart, kBroadcast, kForward}));
}

TEST_F(CompanionPreparation, FirstDeviceNameIsReadFromThePhoneWhenGeneric) {
    auto& list = AdbDeviceList::getInstance();
    list.ClearDevicesList();
    EXPECT_EQ(GetFirstAdbDeviceName(), L"");
    device_->SetVid(L"18D1");
    device_->SetPid(L"4EE7");
    list.addNewDevice(device_.get());
    EXPECT_EQ(GetFirstAdbDeviceName(), L"Phone P1");
    // The changed answer would show up in the name if the phone were asked again.
    server_.On(kModel, "OKAYOther\n");
    EXPECT_EQ(GetFirstAdbDeviceName(), L"Phone P1");  // a real name is not read again
    list.ClearDevicesList();
}

}  // namespace
}  // namespace kesto::connection
