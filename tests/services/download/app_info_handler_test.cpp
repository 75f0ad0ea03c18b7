// The app status reply: a package whose numbers do not fit its fields is left out.

#include <gtest/gtest.h>

#include "services/download/download_manager.h"

namespace kesto::services {
namespace {

// The version code and size are pasted in as bare text, so a test can pass numbers no C++ integer
// holds, such as 1e19.
std::string Package(const std::string& name, const std::string& vc, const std::string& si) {
    return "{\"pn\":\"" + name + "\",\"la\":\"L\",\"sy\":0,\"vn\":\"1\",\"vc\":" + vc + ",\"so\":\"\",\"si\":" + si +
           ",\"lm\":0}";
}

TEST(AppInfoHandler, NumbersOutOfRangeDropTheRecord) {
    AppInfoHandler handler;
    handler.Process(0, 0, 0, 0, "",
                    "[" + Package("a.ok", "7", "2147483648") + "," + Package("a.vc", "2147483648", "1") + "," +
                        Package("a.si", "1", "1e19") + "," + Package("a.neg", "-1e300", "1") + "," +
                        Package("b.ok", "-2147483648", "0") + "]");
    // Only a.ok and b.ok remain. The size 2147483648 is kept because sizes are wider than 32 bits,
    // but as a version code it is one too many.
    ASSERT_EQ(handler.records.size(), 2u);
    EXPECT_EQ(handler.records[0]->GetAppInfo()->packageName, "a.ok");
    EXPECT_EQ(handler.records[0]->GetAppInfo()->versionCode, 7);
    EXPECT_EQ(handler.records[0]->size, 2147483648);
    // Written as a subtraction because 2147483648 does not fit a 32-bit int.
    EXPECT_EQ(handler.records[1]->GetAppInfo()->versionCode, -2147483647 - 1);
}

}  // namespace
}  // namespace kesto::services
