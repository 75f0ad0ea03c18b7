// The UI loop the program runs ends on the quit message, with its exit code.

#include <gtest/gtest.h>

#include "platform/ui/UIlib.h"

namespace {

TEST(MessageLoop, EndsOnTheQuitMessageWithItsCode) {
    DuiLib::PostQuitMessage(7);
    EXPECT_EQ(DuiLib::RunMessageLoop(), 7);
}

}  // namespace
