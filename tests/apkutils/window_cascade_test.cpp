// Where several KestoApkUtils windows of one user stand: the places they hold and the corners
// those give on a work area.
#include "apkutils/window_cascade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "support/temp_dirs.h"

namespace kesto::apkutils {
namespace {

TEST(WindowPlace, EachWindowHoldsTheLowestFreePlaceUntilItGoes) {
    test::TempHome home;  // the lock folder is in its cache home
    WindowPlace first = WindowPlace::Take();
    WindowPlace second = WindowPlace::Take();
    WindowPlace third = WindowPlace::Take();
    EXPECT_EQ(std::vector<int>({first.index(), second.index(), third.index()}), std::vector<int>({0, 1, 2}));
    second = WindowPlace::Take();  // a fourth window takes place 3, then the second's place 1 is free
    EXPECT_EQ(second.index(), 3);
    EXPECT_EQ(WindowPlace::Take().index(), 1);
}

TEST(CascadePosition, CentredThenOneStepFurtherForEachPlaceAndAlwaysInside) {
    const DuiLib::RECT work{0, 0, 1024, 768};
    constexpr int w = 382, h = 233;
    const int cx = (1024 - w) / 2, cy = (768 - h) / 2;
    const int room = std::min((1024 - w - cx) / kCascadeStep, (768 - h - cy) / kCascadeStep);
    struct Case {
        int index;
        int x, y;
    };
    const Case cases[] = {
        {0, cx, cy},
        {1, cx + kCascadeStep, cy + kCascadeStep},
        {room, cx + room * kCascadeStep, cy + room * kCascadeStep},
        {room + 1, cx, cy},  // starts again from the centre
        {room + 2, cx + kCascadeStep, cy + kCascadeStep},
    };
    for (const Case& c : cases) {
        const DuiLib::POINT at = CascadePosition(work, w, h, c.index);
        EXPECT_EQ(at.x, c.x) << c.index;
        EXPECT_EQ(at.y, c.y) << c.index;
    }
    const DuiLib::RECT offset{100, 50, 900, 650};  // a work area beside a panel
    for (int index = 0; index < kMaxWindowPlaces; ++index) {
        const DuiLib::POINT at = CascadePosition(offset, w, h, index);
        EXPECT_TRUE(at.x >= 100 && at.y >= 50 && at.x + w <= 900 && at.y + h <= 650) << index;
    }
    const DuiLib::POINT tooBig = CascadePosition(DuiLib::RECT{0, 0, 300, 200}, w, h, 5);
    EXPECT_EQ(tooBig.x, 0);
    EXPECT_EQ(tooBig.y, 0);
}

}  // namespace
}  // namespace kesto::apkutils
