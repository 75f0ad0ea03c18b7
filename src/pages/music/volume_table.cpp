/*
 * Computes the slider's volume curve at compile time by drawing straight lines between fixed
 * points, so a lookup is only a clamp and an array read.
 */
#include "pages/music/volume_table.h"

#include <algorithm>

namespace kesto::pages {
namespace {

struct Anchor {
    int step;
    int32_t volume;
};

// The fixed points of the curve; the steps between two of them rise evenly from one to the next.
constexpr Anchor kAnchors[] = {{0, -10000}, {1, -5618}, {10, -3614}, {16, -3153}, {50, -1408},
                               {66, -784},  {90, -187}, {97, -10},   {98, 0},     {99, 0}};

constexpr std::array<int32_t, kVolumeSteps> BuildTable() {
    std::array<int32_t, kVolumeSteps> table{};
    for (size_t a = 0; a + 1 < std::size(kAnchors); ++a) {
        const Anchor from = kAnchors[a];
        const Anchor to = kAnchors[a + 1];
        for (int step = from.step; step <= to.step; ++step) {
            const int span = to.step - from.step;
            // Multiplying before dividing keeps the precision of the integers. Step 5 lies between
            // {1, -5618} and {10, -3614}: 2004 * 4 / 9 is 890, giving -4728. The anchors' steps
            // must keep rising, or the span would be zero.
            table[static_cast<size_t>(step)] = from.volume + (to.volume - from.volume) * (step - from.step) / span;
        }
    }
    return table;
}

constexpr std::array<int32_t, kVolumeSteps> kTable = BuildTable();

}  // namespace

const std::array<int32_t, kVolumeSteps>& VolumeTable() { return kTable; }

int32_t VolumeForSlider(int sliderValue) { return kTable[static_cast<size_t>(std::clamp(sliderValue, 0, kVolumeSteps - 1))]; }

}  // namespace kesto::pages
