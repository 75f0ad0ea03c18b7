#pragma once
// The music centre's volume table: the "volume" slider's value (0 to 99) as the player's volume in
// hundredths of a decibel, from silence (-10000) to full (0), never falling as the slider rises.

#include <array>
#include <cstdint>

namespace kesto::pages {

inline constexpr int kVolumeSteps = 100;

// The whole table, indexed by the slider's value.
const std::array<int32_t, kVolumeSteps>& VolumeTable();
// The entry for `sliderValue`, which is kept within 0 to 99.
int32_t VolumeForSlider(int sliderValue);

}  // namespace kesto::pages
