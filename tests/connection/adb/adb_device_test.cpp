// Device records and the attached-devices list.

#include "connection/adb/adb_device.h"

#include <gtest/gtest.h>

#include <vector>

namespace kesto::connection {
namespace {

// Keeps a shared reference to the device, so a test can compare it with the listed record by
// identity even after the list has dropped that record.
struct RecordedEvent {
    int32_t code;
    AdbDevicePtr device;
};

// Takes the place of the manager that the list reports to. It stores what the list posts and lets
// a test set the connection type, which decides whether an arrival is announced.
class RecordingEvents : public IAdbDeviceListEvents {
public:
    int ConnectionType() const override { return type; }
    void SetConnectionType(int t) override { type = t; }
    void SetSwitchingToUsb() override { switching = true; }
    void PostDeviceEvent(int32_t code, AdbDevicePtr device) override {
        events.push_back({code, std::move(device)});
    }
    int type = kConnectionTypeUsb;
    bool switching = false;
    std::vector<RecordedEvent> events;
};

AdbDevicePtr Usb(const wchar_t* vid, const wchar_t* pid, const wchar_t* serial = L"S") {
    auto device = std::make_shared<CAdbDevice>();
    device->SetVid(vid);
    device->SetPid(pid);
    device->SetSerial(serial);
    return device;
}

// The list is a process-wide singleton, so records left by one test would show up in the next.
// SetUp empties it before attaching the recorder, which keeps anything posted by the clearing out
// of events_. TearDown detaches the recorder first, because events_ dies with the fixture while
// the list lives on.
class AdbDeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_.ClearDevicesList();
        list_.clearCurrentDevice();
        list_.setEvents(&events_);
    }
    void TearDown() override {
        list_.setEvents(nullptr);
        list_.ClearDevicesList();
    }
    AdbDeviceList& list_ = AdbDeviceList::getInstance();
    RecordingEvents events_;
};

TEST(AdbDeviceRecord, StatusRules) {
    struct Case {
        int from;
        int set;
        int result;
    };
    // Status 4 holds against the higher values 5 and 6 but gives way to 0 and -1. With {4, 5, 4}
    // the device goes 0, 4, then refuses 5 and stays at 4; with {6, 4, 4} the step down from 6 to
    // 4 is taken.
    const Case cases[] = {
        {-1, 2, 2}, {2, 5, 5}, {4, 5, 4}, {4, 6, 4}, {4, 0, 0}, {4, -1, -1}, {6, 4, 4},
    };
    for (const auto& c : cases) {
        CAdbDevice device;
        device.SetStatus(0);
        device.SetStatus(c.from);
        device.SetStatus(c.set);
        EXPECT_EQ(device.GetStatus(), c.result) << c.from << " -> " << c.set;
    }
    CAdbDevice fresh;
    EXPECT_FALSE(fresh.HasStatus());
    EXPECT_EQ(fresh.GetSerial(), L"xXxX");
    EXPECT_EQ(fresh.GetConnectionState(), DEVICE_CONNECTION_IDLE);
}

TEST(AdbDeviceRecord, NamesIdentityAndCopies) {
    auto owned = Usb(L"18d1", L"4ee7", L"SER");
    CAdbDevice& device = *owned;
    // A device without a name and one with the generic name both count as unnamed; only the third
    // case, a name of its own, is real.
    EXPECT_FALSE(HasRealDeviceName(&device));
    device.SetName(kGenericDeviceName);
    EXPECT_FALSE(HasRealDeviceName(&device));
    device.SetName(L"Pixel");
    EXPECT_TRUE(HasRealDeviceName(&device));

    auto upper = Usb(L"18D1", L"4EE7");
    // Identity rests on vid and pid without regard to letter case. The serials differ here, SER
    // against S, and the two still match.
    EXPECT_TRUE(device.IsSameUsbDevice(upper.get()));
    auto other = Usb(L"18D1", L"4EE8");
    EXPECT_FALSE(device.IsSameUsbDevice(other.get()));
    EXPECT_FALSE(device.IsSameUsbDevice(nullptr));

    device.SetDeviceId(L"instance");
    device.SetConnectionState(DEVICE_CONNECTION_ANNOUNCED);
    device.SetStatus(5);
    // A clone takes the serial, name and status but not the device id or the connection state, so
    // it starts idle even when its source has been announced.
    auto clone = device.Clone();
    EXPECT_EQ(clone->GetSerial(), L"SER");
    EXPECT_EQ(clone->GetName(), L"Pixel");
    EXPECT_EQ(clone->GetStatus(), 5);
    EXPECT_EQ(clone->GetDeviceId(), L"");
    EXPECT_EQ(clone->GetConnectionState(), DEVICE_CONNECTION_IDLE);
}

TEST_F(AdbDeviceListTest, ArrivalsAreAnnouncedOnceAndUpdatedInPlace) {
    auto phone = Usb(L"18D1", L"4EE7", L"A");
    list_.addNewDevice(phone.get());
    ASSERT_EQ(events_.events.size(), 1u);
    EXPECT_EQ(events_.events[0].code, ADB_DEVICE_ATTACHED);
    AdbDevicePtr head = list_.getFirstDevice();
    // The event carries the listed record itself, not another copy, so a receiver that changes its
    // state or status changes what the list sees.
    EXPECT_EQ(events_.events[0].device, head);
    EXPECT_EQ(head->GetConnectionState(), DEVICE_CONNECTION_ANNOUNCED);

    // Again while announced: nothing changes, nothing announced.
    auto again = Usb(L"18d1", L"4ee7", L"A2");
    list_.addNewDevice(again.get());
    EXPECT_EQ(events_.events.size(), 1u);
    EXPECT_EQ(head->GetSerial(), L"A");

    // Once idle again it is updated in place and, being the head and not ready, announced again.
    head->SetConnectionState(DEVICE_CONNECTION_IDLE);
    list_.addNewDevice(again.get());
    EXPECT_EQ(list_.size(), 1u);
    EXPECT_EQ(head->GetSerial(), L"A2");
    EXPECT_EQ(events_.events.size(), 2u);

    // A ready head is not announced again.
    head->SetConnectionState(DEVICE_CONNECTION_IDLE);
    head->SetStatus(DEVICE_STATUS_READY);
    // The arriving record must be ready as well: a ready, idle head is announced again when
    // addNewDevice brings a record without a status, as the test of one plug seen twice shows.
    again->SetStatus(DEVICE_STATUS_READY);
    list_.addNewDevice(again.get());
    EXPECT_EQ(events_.events.size(), 2u);

    // A second phone is appended, not announced.
    auto second = Usb(L"1234", L"0001", L"B");
    list_.addNewDevice(second.get());
    EXPECT_EQ(list_.size(), 2u);
    EXPECT_EQ(events_.events.size(), 2u);
}

TEST_F(AdbDeviceListTest, RemovalKeepsAWorkingRecordAndDeletesAReadyOne) {
    struct Case {
        int status;
        // Whether the record stays listed. A device still being worked on is kept and marked
        // removed, so whoever holds it can notice; one that is ready or already marked removed is
        // dropped from the list.
        bool kept;
    };
    const Case cases[] = {{DEVICE_DRIVER_READY, true},
                          {DEVICE_STATUS_INSTALLING_CLIENT, true},
                          {DEVICE_STATUS_READY, false},
                          {DEVICE_STATUS_REMOVED, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        list_.ClearDevicesList();
        events_.events.clear();
        auto phone = Usb(L"18D1", L"4EE7", L"A");
        list_.addNewDevice(phone.get());
        // Holding the head keeps the record alive after the list deletes it, so its status can
        // still be read below.
        AdbDevicePtr head = list_.getFirstDevice();
        list_.setCurrentDevice(head);
        // The status is set on the listed record, not on phone, since the listed record's status
        // decides between keeping and deleting.
        head->SetStatus(c.status);
        EXPECT_TRUE(list_.removeDevice(phone.get()));
        ASSERT_EQ(events_.events.size(), 2u);
        EXPECT_EQ(events_.events[1].code, ADB_DEVICE_REMOVED);
        // A kept record travels with the event, while a deleted one is reported with a null
        // device, so receivers must accept null.
        EXPECT_EQ(events_.events[1].device, c.kept ? head : nullptr);
        EXPECT_EQ(list_.size(), c.kept ? 1u : 0u);
        EXPECT_EQ(head->GetStatus(), c.kept ? DEVICE_STATUS_REMOVED : c.status);
        // Deleting the record also clears it as the current device; a kept record remains current.
        EXPECT_EQ(list_.hasCurrentDevice(), c.kept);
        if (c.kept) {
            EXPECT_EQ(head->GetConnectionState(), DEVICE_CONNECTION_REMOVED);
        }
    }
    list_.ClearDevicesList();
    auto nothing = Usb(L"1", L"2");
    // With nothing listed there is nothing to remove, and the call reports that by returning
    // false.
    EXPECT_FALSE(list_.removeDevice(nothing.get()));
}

// USB detection sees one plug twice (the adb interface and the port snapshot); the existence
// check, by contrast, re-announces a listed phone on purpose.
TEST_F(AdbDeviceListTest, OnePlugSeenTwiceIsAnnouncedOnceAndOneUnplugRemovedOnce) {
    auto phone = Usb(L"18D1", L"4EE7", L"A");
    EXPECT_TRUE(list_.addArrivedDevice(phone.get()));
    AdbDevicePtr head = list_.getFirstDevice();
    head->SetStatus(DEVICE_STATUS_READY);
    head->SetConnectionState(DEVICE_CONNECTION_IDLE);  // the pipeline has finished
    // Unlike addNewDevice, addArrivedDevice ignores a phone that is already listed, even when its
    // record is idle again, and returns false.
    EXPECT_FALSE(list_.addArrivedDevice(phone.get()));
    ASSERT_EQ(events_.events.size(), 1u);
    list_.addNewDevice(phone.get());
    ASSERT_EQ(events_.events.size(), 2u);
    EXPECT_EQ(events_.events[1].code, ADB_DEVICE_ATTACHED);

    // The two statuses take the two removal paths. With DEVICE_DRIVER_READY the first removal
    // keeps the record, marked removed, and the second deletes it without another event; with
    // DEVICE_STATUS_READY the first already deletes it and the second finds nothing. Either way
    // there is one attach and one removal event.
    for (int status : {DEVICE_DRIVER_READY, DEVICE_STATUS_READY}) {
        SCOPED_TRACE(status);
        list_.ClearDevicesList();
        events_.events.clear();
        list_.addArrivedDevice(phone.get());
        list_.getFirstDevice()->SetStatus(status);
        EXPECT_TRUE(list_.removeDevice(phone.get()));
        list_.removeDevice(phone.get());
        EXPECT_EQ(list_.size(), 0u);
        ASSERT_EQ(events_.events.size(), 2u);
        EXPECT_EQ(events_.events[1].code, ADB_DEVICE_REMOVED);
        // Plugged in again: a new arrival.
        EXPECT_TRUE(list_.addArrivedDevice(phone.get()));
        EXPECT_EQ(events_.events.back().code, ADB_DEVICE_ATTACHED);
    }
}

TEST_F(AdbDeviceListTest, WifiRecordsAreListedWithoutAnnouncementAndCurrentSerialFollows) {
    events_.type = kConnectionTypeWifi;
    auto phone = Usb(L"18D1", L"4EE7", L"A");
    list_.addNewDevice(phone.get());
    EXPECT_TRUE(events_.events.empty());
    EXPECT_EQ(list_.size(), 1u);

    EXPECT_EQ(list_.getCurrentSerial(), L"");
    EXPECT_FALSE(list_.hasCurrentSerial());
    // Creates the current device outside the list, so the serial lookup follows it while the size
    // stays at 1 from the phone added above.
    list_.createCurrentDevice(L"192.168.1.5", L"Phone");
    EXPECT_EQ(list_.getCurrentSerial(), L"192.168.1.5");
    EXPECT_EQ(list_.size(), 1u);  // the Wi-Fi record is not listed
    list_.deleteCurrentDevice();
    EXPECT_FALSE(list_.hasCurrentDevice());

    // USB arrival while on Wi-Fi switches the manager to USB.
    list_.ClearDevicesList();
    events_.type = kConnectionTypeUsb;
    auto usb = Usb(L"1", L"2");
    events_.type = kConnectionTypeWifi;
    list_.ClearDevicesList();
    // Passes a device straight to the connect step, without listing it first, to see the switch to
    // USB by itself.
    list_.notify2Connect(usb->Clone());
    EXPECT_TRUE(events_.switching);
    EXPECT_EQ(events_.type, kConnectionTypeUsb);
}

TEST_F(AdbDeviceListTest, PendingAndStatusLookups) {
    auto a = Usb(L"1", L"1", L"A"), b = Usb(L"2", L"2", L"B"), c = Usb(L"3", L"3", L"C");
    list_.addNewDevice(a.get());
    list_.addNewDevice(b.get());
    list_.addNewDevice(c.get());
    // Only the head leaves the new state, so A is the one record found by DEVICE_DRIVER_READY and
    // the pending search has B and C to choose from.
    list_.getFirstDevice()->SetStatus(DEVICE_DRIVER_READY);
    EXPECT_EQ(list_.getADevice(DEVICE_DRIVER_READY)->GetSerial(), L"A");
    EXPECT_EQ(list_.findPendingDevice(a.get())->GetSerial(), L"B");  // B and C are still new (-1)
    list_.deleteDevice(b.get());
    EXPECT_EQ(list_.size(), 2u);
    // C is listed but is not the head, so nothing is removed. The list goes from A, B, C to A, C
    // after the deletion of B, and to C once the head A is named.
    list_.removeHeadIfSame(c.get());
    EXPECT_EQ(list_.size(), 2u);
    list_.removeHeadIfSame(a.get());
    EXPECT_EQ(list_.getFirstDevice()->GetSerial(), L"C");
}

}  // namespace
}  // namespace kesto::connection
