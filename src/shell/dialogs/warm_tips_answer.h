#pragma once
// The greeting tips as the assistant server's operation interface exchanges them: per user, one
// text for each of three time slots of the day and a mode (1 texts chosen by the server, 2 the
// user's own texts). Texts are held as the narrow "ANSI" text (GB18030), the form in which the JSON
// reader hands out escaped text; they travel back to the server in UTF-8.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace kesto::shell {

inline constexpr int kTipSlotCount = 3;

struct TipSlot {
    const char* startTime;
    const char* endTime;
};
// Morning, afternoon and evening, as the server writes their bounds (the evening ends at "5-59").
inline constexpr TipSlot kTipSlots[kTipSlotCount] = {{"06-00", "11-59"}, {"12-00", "18-59"}, {"19-00", "5-59"}};

inline constexpr int kTipsModeUnset = 0;
inline constexpr int kTipsModeAutomatic = 1;
inline constexpr int kTipsModeCustom = 2;

// A saved text is at most this many ANSI bytes (15 double-byte characters).
inline constexpr std::size_t kMaxTipBytes = 30;

struct TipsSettings {
    int mode = kTipsModeUnset;
    std::array<int, kTipSlotCount> ids{};  // the server's id of each slot's entry, 0 when none
    std::array<std::string, kTipSlotCount> texts;
};

// One slot's new text for the save.
struct TipChange {
    int slot = 0;
    int id = 0;
    std::string text;  // ANSI
};

// A load answer: a JSON object whose "code" is 1000 and whose "data" holds "type" (a number) and
// "user_tips" (an array). Of the first three elements, each an object with "id" (a number),
// "start_time", "end_time" and "tip" (texts), those whose bounds are a slot's fill that slot; the
// others are skipped. nullopt for anything else (not JSON, another code, a missing member or one
// of another type): the load failed.
std::optional<TipsSettings> ReadTipsAnswer(const std::string& answer);

// Whether a save answer reports success: a JSON object whose "code" is 1000.
bool IsTipsSavedAnswer(const std::string& answer);

// The save request: "user" (the PassID), "type" (the mode) and "data", one element per change with
// "id", "start_time", "end_time" and "custom_tip" (the text in UTF-8), members in that order.
std::string WriteTipsSaveBody(const std::string& passId, int mode, const std::vector<TipChange>& changes);

}  // namespace kesto::shell
