/*
 * Translates between the server's JSON and the structures of the tips dialog. The small readers
 * throw json::Exception on a missing member or a wrong type, and the two public readers catch it,
 * so callers see only nullopt or false. Reading maps a pair of times to a slot index; writing maps
 * the index back through the same table.
 */
#include "shell/dialogs/warm_tips_answer.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "platform/os/encoding.h"

namespace kesto::shell {

namespace {

constexpr double kSuccessCode = 1000;

// The object's member; throws json::Exception when it is missing.
const json::UnknownElement& Member(const json::Object& object, const char* name) { return object[name]; }

// The range is checked before the cast, since converting a double that does not fit an int is
// undefined. A fraction is cut off: 2.9 becomes 2. The check is symmetric, so -2147483648 is
// refused too.
int IntMember(const json::Object& object, const char* name) {
    const double value = Member(object, name).AsConstNumber().Value();
    if (!std::isfinite(value) || std::fabs(value) > 2147483647.0) throw json::Exception("number out of range");
    return static_cast<int>(value);
}

// The reference points into the parsed object and is good only as long as that object lives.
const std::string& TextMember(const json::Object& object, const char* name) {
    return Member(object, name).AsConstString().Value();
}

// The parsed answer when its "code" is 1000; throws json::Exception on text that is no JSON object.
std::optional<json::Object> SuccessfulAnswer(const std::string& answer) {
    json::Object object;
    std::istringstream in(answer);
    json::Reader::Read(object, in);
    // Another code gives nullopt and not an exception: the answer was well formed but reports no
    // success.
    if (Member(object, "code").AsConstNumber().Value() != kSuccessCode) return std::nullopt;
    return object;
}

// Both bounds must match character for character. "12-00" with "18-59" gives slot 1, while "6-00"
// with "11-59" gives -1 because the table has "06-00".
int SlotOf(const std::string& start, const std::string& end) {
    for (int slot = 0; slot < kTipSlotCount; ++slot) {
        if (start == kTipSlots[slot].startTime && end == kTipSlots[slot].endTime) return slot;
    }
    return -1;
}

void ReadTip(const json::Object& tip, TipsSettings& settings) {
    // All four members are read before the slot is judged, so an entry with a missing member fails
    // the whole answer even if its times fit no slot. If two entries name the same slot, the later
    // one wins.
    const int id = IntMember(tip, "id");
    const std::string& text = TextMember(tip, "tip");
    const int slot = SlotOf(TextMember(tip, "start_time"), TextMember(tip, "end_time"));
    if (slot < 0) return;
    settings.ids[slot] = id;
    settings.texts[slot] = text;
}

}  // namespace

std::optional<TipsSettings> ReadTipsAnswer(const std::string& answer) {
    try {
        const std::optional<json::Object> object = SuccessfulAnswer(answer);
        if (!object) return std::nullopt;
        const json::Object& data = Member(*object, "data").AsConstObject();
        const json::Array& tips = Member(data, "user_tips").AsConstArray();
        const int type = IntMember(data, "type");
        TipsSettings settings;
        int looked = 0;
        // The counter includes entries that ReadTip skips. With five entries the last two are not
        // looked at, even if one of the first three matched no slot.
        for (auto it = tips.Begin(); it != tips.End() && looked < kTipSlotCount; ++it, ++looked) {
            ReadTip(it->AsConstObject(), settings);
        }
        // An unknown type is no error: a 5 is stored as mode 0 and the texts are kept.
        settings.mode = type == kTipsModeAutomatic || type == kTipsModeCustom ? type : kTipsModeUnset;
        return settings;
    } catch (const json::Exception&) {
        return std::nullopt;
    }
}

bool IsTipsSavedAnswer(const std::string& answer) {
    try {
        return SuccessfulAnswer(answer).has_value();
    } catch (const json::Exception&) {
        return false;
    }
}

// Each slot indexes kTipSlots unchecked and must lie between 0 and 2. A change to the mode alone
// comes with no changes and is written with an empty "data" array.
std::string WriteTipsSaveBody(const std::string& passId, int mode, const std::vector<TipChange>& changes) {
    json::Array data;
    for (const TipChange& change : changes) {
        json::Object element;
        element["id"] = json::Number(change.id);
        element["start_time"] = json::String(kTipSlots[change.slot].startTime);
        element["end_time"] = json::String(kTipSlots[change.slot].endTime);
        element["custom_tip"] = json::String(
            platform::Transcode(change.text, platform::Charset::Gb18030, platform::Charset::Utf8));
        data.Insert(element);
    }
    json::Object body;
    body["user"] = json::String(passId);
    body["type"] = json::Number(mode);
    body["data"] = data;
    std::ostringstream out;
    json::Writer::WriteObject(body, out);
    return out.str();
}

}  // namespace kesto::shell
