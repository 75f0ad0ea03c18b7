#pragma once
// A temporary per-user home with a current phone, and the cache database released around each test.

#include <gtest/gtest.h>

#include <string>

#include "connection/adb/adb_device.h"
#include "phonedata/cache/device_database.h"
#include "support/temp_dirs.h"

namespace kesto::test {

class CacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        kesto::phonedata::ReleaseDatabase();
        SetCurrentPhone(L"PHONEA01");
    }
    void TearDown() override {
        kesto::phonedata::ReleaseDatabase();
        kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice();
    }
    static void SetCurrentPhone(const std::wstring& serial) {
        kesto::connection::AdbDeviceList::getInstance().createCurrentDevice(serial, L"phone");
    }
    static void ClearCurrentPhone() { kesto::connection::AdbDeviceList::getInstance().clearCurrentDevice(); }

    TempHome home;
};

}  // namespace kesto::test
