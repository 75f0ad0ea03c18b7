// JSON read and write speed on two typical phone replies (a 5,000-contact page and a 20,000-SMS
// list reply), against RapidJSON and nlohmann::json, alternated in pairs after a warm-up
// (bench/harness/compare.h). Reading is measured from a string and from a file (each library
// as it is used: ours handed an std::ifstream, the others the file's bytes read whole). Every
// library's document, and every written text read back, must give the same digest.

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "harness/compare.h"
#include "support/temp_dirs.h"

namespace {

using kesto::bench::Require;

// ContactsPage picks from these two arrays with the literal moduli 5 and 6, so a change in their
// lengths must be made there too.
const char* const kSurnames[] = {"\xE5\xBC\xA0", "\xE7\x8E\x8B", "\xE6\x9D\x8E", "\xE8\xB5\xB5",
                                 "\xE5\x88\x98"};
const char* const kGiven[] = {
    "\xE4\xB8\x89", "\xE4\xBC\x9F", "\xE8\x8A\xB3", "\xE5\xA8\x9C", "\xE6\x95\x8F\xE6\x9D\xB0", "Lee"};

// Gives 11 characters, the fixed prefix and nine drawn digits. It advances the caller's generator,
// so an extra call changes everything generated after it.
std::string PhoneNumber(std::mt19937& random) {
    std::string number = "13";
    for (int i = 0; i < 9; ++i) number += static_cast<char>('0' + random() % 10);
    return number;
}

// A contacts page as the companion app sends it: an array of contact objects.
std::string ContactsPage(int count) {
    // The fixed seed makes each run of the program build the same page, so times from separate
    // runs concern the same input.
    std::mt19937 random(1);
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
        const std::string surname = kSurnames[random() % 5];
        const std::string given = kGiven[random() % 6];
        if (i) text += ',';
        text += "{\"index\":{\"id\":" + std::to_string(1000 + i) + ",\"display_name\":\"" + surname + given +
                "\",\"sort_key\":\"" + surname + given + "\",\"version\":" + std::to_string(random() % 20) +
                "},";
        text += "\"basic\":{\"starred\":" + std::string(random() % 7 ? "false" : "true") +
                ",\"lastName\":\"" + surname + "\",\"middleName\":\"\",\"firstName\":\"" + given + "\"},";
        text += "\"phonedata\":[";
        // One to three phones; only the first, p = 0, is marked as preferred, and its type is 1.
        const int phones = 1 + static_cast<int>(random() % 3);
        for (int p = 0; p < phones; ++p) {
            if (p) text += ',';
            text += "{\"type\":" + std::to_string(1 + p) + ",\"data\":\"" + PhoneNumber(random) +
                    "\",\"pref\":" + (p ? "false" : "true") + ",\"label\":\"\"}";
        }
        text += "],\"emaildata\":[";
        // About one contact in three gets an address and the others an empty array, so the parsers
        // meet both shapes.
        if (random() % 3 == 0)
            text += "{\"type\":1,\"data\":\"user" + std::to_string(i) +
                    "@example.com\",\"pref\":false,\"label\":\"\"}";
        text += "],\"imdata\":[],\"postaldata\":[],\"organizationdata\":[";
        if (random() % 4 == 0)
            text +=
                "{\"type\":1,\"companyName\":\"\xE5\x85\xAC\xE5\x8F\xB8\",\"department\":\"\","
                "\"positionName\":"
                "\"\",\"pref\":false,\"label\":\"\"}";
        // The doubled backslashes leave JSON escapes in the text, so in about one contact in five
        // the parsers have to unescape quotes and a newline.
        text += "],\"notedata\":{\"data\":\"" +
                std::string(random() % 5 ? "" : "note \\\"quoted\\\"\\nline") +
                "\"},\"groupdata\":[{\"id\":" + std::to_string(random() % 5) + ",\"title\":\"Friends\"}]}";
    }
    return text + "]";
}

// An SMS list reply with the given number of new messages.
std::string SmsReply(int count) {
    std::mt19937 random(2);
    std::string text =
        "{\"total\":1,\"sequence\":1,\"del_sms_array\":[],\"chg_sms_array\":[],\"new_sms_array\":[";
    for (int i = 0; i < count; ++i) {
        if (i) text += ',';
        std::string content;
        // From 3 to 22 words. Word 0 and every third after it are ASCII, the two between are
        // multi-byte UTF-8, so strings mix both kinds.
        const int words = 3 + static_cast<int>(random() % 20);
        for (int w = 0; w < words; ++w) content += w % 3 ? "\xE6\x82\xA8\xE5\xA5\xBD" : "hello ";
        if (random() % 10 == 0) content += "\\n\\\"ok\\\"";
        // The dates step by 60000 from a 13-digit start. Such integers lie far below 2^53, so a
        // double holds them exactly and the digests can compare them as doubles.
        text += "{\"Id\":" + std::to_string(i + 1) + ",\"Address\":\"" + PhoneNumber(random) +
                "\",\"Person\":0,\"SentDate\":" + std::to_string(1414141414141LL + i * 60000LL) +
                ",\"Protocol\":0,\"Read\":" + std::to_string(random() % 2) +
                ",\"Status\":-1,\"Type\":" + std::to_string(1 + random() % 2) +
                ",\"RepPathParent\":0,\"Subject\":\"\",\"Content\":\"" + content +
                "\",\"ServiceCenter\":\"+8613800100500\",\"Locked\":0}";
    }
    return text + "]}";
}

// ---- digests: one canonical text per document (object members sorted by name) ----

void AppendNumber(std::string& out, double value) {
    // The raw bytes of the double go into the digest, so two libraries agree only if they parsed a
    // number to the very same bits; formatting it as text could hide a difference in the last
    // place.
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out += 'd';
    out.append(bytes, sizeof value);
}

void AppendString(std::string& out, char kind, const std::string& text) {
    // The length prefix keeps neighbouring strings from running together whatever characters they
    // hold: "hello" with kind s becomes s5:hello.
    out += kind + std::to_string(text.size()) + ':' + text;
}

// Members as (name, canonical value), sorted, then the object's canonical text.
std::string ObjectText(std::vector<std::pair<std::string, std::string>> members) {
    // Sorting removes differences in member order, since a library may keep the order of the text
    // or its own. An object with b null and a true becomes {2k1:atk1:bn}, the 2 being the member
    // count.
    std::sort(members.begin(), members.end());
    std::string out = "{" + std::to_string(members.size());
    for (const auto& [name, value] : members) {
        AppendString(out, 'k', name);
        out += value;
    }
    return out + "}";
}

// Builds the canonical text of one element of our own document type. Each nested element goes
// through Of with a fresh visitor, so out_ holds just the text of the element being visited, and
// the parent appends the finished result.
class OurDigest : public json::ConstVisitor {
public:
    static std::string Of(const json::UnknownElement& element) {
        OurDigest digest;
        element.Accept(digest);
        return digest.out_;
    }
    void VisitNull(const json::Null&) override { out_ += 'n'; }
    void VisitBoolean(const json::Boolean& value) override { out_ += value.Value() ? 't' : 'f'; }
    void VisitString(const json::String& value) override { AppendString(out_, 's', value.Value()); }
    void VisitNumber(const json::Number& value) override { AppendNumber(out_, value.Value()); }
    void VisitObject(const json::Object& value) override {
        std::vector<std::pair<std::string, std::string>> members;
        for (auto it = value.Begin(); it != value.End(); ++it)
            members.emplace_back(it->name, Of(it->element));
        out_ += ObjectText(std::move(members));
    }
    void VisitArray(const json::Array& value) override {
        // Elements keep their order, unlike object members, because order is part of an array's
        // value: true, null becomes [2tn].
        out_ += "[" + std::to_string(value.Size());
        for (auto it = value.Begin(); it != value.End(); ++it) out_ += Of(*it);
        out_ += "]";
    }

private:
    std::string out_;
};

// Must emit exactly the same tags, counts and order as OurDigest, or equal documents would compare
// as different. The type tests leave only objects for the last branch. Strings are taken with
// their stored length, so an embedded null character does not cut them short.
std::string RapidDigest(const rapidjson::Value& value) {
    std::string out;
    if (value.IsNull()) return "n";
    if (value.IsBool()) return value.GetBool() ? "t" : "f";
    if (value.IsNumber()) {
        AppendNumber(out, value.GetDouble());
    } else if (value.IsString()) {
        AppendString(out, 's', std::string(value.GetString(), value.GetStringLength()));
    } else if (value.IsArray()) {
        out = "[" + std::to_string(value.Size());
        for (const auto& element : value.GetArray()) out += RapidDigest(element);
        out += "]";
    } else {
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto& m : value.GetObject())
            members.emplace_back(std::string(m.name.GetString(), m.name.GetStringLength()),
                                 RapidDigest(m.value));
        out = ObjectText(std::move(members));
    }
    return out;
}

// The same canonical form for nlohmann's type. Integers and floating-point values are both
// converted to double, matching the other two digests, so a number's internal type does not count
// as a difference.
std::string NlohmannDigest(const nlohmann::json& value) {
    std::string out;
    if (value.is_null()) return "n";
    if (value.is_boolean()) return value.get<bool>() ? "t" : "f";
    if (value.is_number()) {
        AppendNumber(out, value.get<double>());
    } else if (value.is_string()) {
        AppendString(out, 's', value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        out = "[" + std::to_string(value.size());
        for (const auto& element : value) out += NlohmannDigest(element);
        out += "]";
    } else {
        std::vector<std::pair<std::string, std::string>> members;
        for (const auto& [name, element] : value.items()) members.emplace_back(name, NlohmannDigest(element));
        out = ObjectText(std::move(members));
    }
    return out;
}

// ---- the work of each side ----

// Ours, from any stream: the document as one element (an object or an array).
json::UnknownElement OursRead(std::istream& in, bool isObject) {
    // The caller has to know the kind of the root, because the reader is entered through a
    // different function for an object and for an array.
    json::UnknownElement element;
    if (isObject) {
        json::Reader::ReadObject(element.AsObject(), in);
    } else {
        json::Reader::ReadArray(element.AsArray(), in);
    }
    return element;
}

std::string WholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // Sized up front from the file length and filled with one read, so the reference libraries are
    // not charged for a growing buffer.
    std::string text(std::filesystem::file_size(file), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// An empty assembly statement that receives the value's address and claims to touch memory. The
// compiler must then assume the value is read, so it cannot drop the parsing that produced it.
template <typename T>
void KeepAlive(const T& value) {
    asm volatile("" : : "r"(&value) : "memory");
}

// Every timed sample repeats the work this many times.
constexpr int kRepeats = 3;

// Returns the total for all repeats, not the mean, so a printed median covers three runs of the
// work; the ratios are unaffected as both sides repeat equally. It has no failure value, so work
// that can fail must call Require itself.
template <typename Work>
double Timed(Work&& work) {
    return kesto::bench::Seconds([&] {
        for (int i = 0; i < kRepeats; ++i) work();
    });
}

// One input in two forms: text and file must hold the same bytes, which main ensures by writing
// the file before anything reads it. isObject tells our reader and writer which root to expect.
struct Document {
    std::string name;
    std::string text;
    std::filesystem::path file;
    bool isObject = false;
};

// Runs once per document ahead of the timings, so the timed lambdas need not pay for digests. Our
// result from the string is the yardstick, and our file reading and both other libraries must
// match it.
void CheckDigests(const Document& doc) {
    std::istringstream fromString(doc.text);
    const std::string expected = OurDigest::Of(OursRead(fromString, doc.isObject));
    std::ifstream fromFile(doc.file, std::ios::binary);
    Require(OurDigest::Of(OursRead(fromFile, doc.isObject)) == expected, doc.name + ": ours from a file");
    rapidjson::Document rapid;
    // The temporary text may vanish after this statement, because Parse, unlike ParseInsitu,
    // copies strings into the document.
    rapid.Parse(WholeFile(doc.file).c_str());
    // The error test comes first, so a failed parse is reported without walking the document.
    Require(!rapid.HasParseError() && RapidDigest(rapid) == expected, doc.name + ": RapidJSON");
    Require(NlohmannDigest(nlohmann::json::parse(WholeFile(doc.file))) == expected, doc.name + ": nlohmann");
}

void MeasureRead(const Document& doc) {
    const std::string path = "json read " + doc.name;
    // Building the stream copies the text, and that copy is part of our measured time, whereas the
    // other parsers read doc.text directly.
    const auto oursString = [&] {
        std::istringstream in(doc.text);
        KeepAlive(OursRead(in, doc.isObject));
    };
    // Opening the file is inside the timed work, as it is for the other libraries, whose file runs
    // call WholeFile within their timed lambdas.
    const auto oursFile = [&] {
        std::ifstream in(doc.file, std::ios::binary);
        KeepAlive(OursRead(in, doc.isObject));
    };
    const auto rapid = [](const std::string& text) {
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        Require(!document.HasParseError(), "RapidJSON parse");
        KeepAlive(document);
    };
    const auto nlohmann = [](const std::string& text) { KeepAlive(nlohmann::json::parse(text)); };
    using kesto::bench::Alternate;
    using kesto::bench::Report;
    // Both sides are ours here: string reading takes the reference place, so a ratio below 1 shows
    // what reading through a file stream costs.
    Report(path + ", file vs string (ours)",
           Alternate([&] { return Timed(oursFile); }, [&] { return Timed(oursString); }));
    Report(path + ", string vs RapidJSON",
           Alternate([&] { return Timed(oursString); }, [&] { return Timed([&] { rapid(doc.text); }); }));
    Report(path + ", file vs RapidJSON",
           Alternate([&] { return Timed(oursFile); },
                     [&] { return Timed([&] { rapid(WholeFile(doc.file)); }); }));
    Report(path + ", string vs nlohmann",
           Alternate([&] { return Timed(oursString); }, [&] { return Timed([&] { nlohmann(doc.text); }); }));
    Report(path + ", file vs nlohmann",
           Alternate([&] { return Timed(oursFile); },
                     [&] { return Timed([&] { nlohmann(WholeFile(doc.file)); }); }));
}

// Writing, indented with tabs as ours always is; each text must read back as the document.
void MeasureWrite(const Document& doc) {
    // All three documents are parsed before any timing, so the samples hold writing alone.
    std::istringstream in(doc.text);
    const json::UnknownElement ours = OursRead(in, doc.isObject);
    rapidjson::Document rapidDocument;
    rapidDocument.Parse(doc.text.data(), doc.text.size());
    const nlohmann::json nlohmannDocument = nlohmann::json::parse(doc.text);
    // Each write replaces the text of the one before, so after the reports these hold the last
    // output of each library for the check at the end.
    std::string oursText, rapidText, nlohmannText;
    const auto oursWrite = [&] {
        std::ostringstream out;
        if (doc.isObject) {
            json::Writer::WriteObject(ours.AsConstObject(), out);
        } else {
            json::Writer::WriteArray(ours.AsConstArray(), out);
        }
        // Copying the result out of the stream is timed, and rapidWrite likewise copies its
        // buffer, so both finish with a std::string.
        oursText = out.str();
    };
    const auto rapidWrite = [&] {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        // One tab per level, the same as dump(1, '\t') below, so the libraries do comparable
        // indentation work.
        writer.SetIndent('\t', 1);
        rapidDocument.Accept(writer);
        rapidText.assign(buffer.GetString(), buffer.GetSize());
    };
    const auto nlohmannWrite = [&] { nlohmannText = nlohmannDocument.dump(1, '\t'); };
    const std::string path = "json write " + doc.name;
    using kesto::bench::Alternate;
    using kesto::bench::Report;
    Report(path + " vs RapidJSON",
           Alternate([&] { return Timed(oursWrite); }, [&] { return Timed(rapidWrite); }));
    Report(path + " vs nlohmann",
           Alternate([&] { return Timed(oursWrite); }, [&] { return Timed(nlohmannWrite); }));
    const std::string expected = OurDigest::Of(ours);
    // One parser reads back all three texts, so a mistake of our writer cannot be hidden by a
    // matching mistake in our reader. The layouts may differ, since only the digests are compared.
    for (const std::string* text : {&oursText, &rapidText, &nlohmannText})
        Require(NlohmannDigest(nlohmann::json::parse(*text)) == expected, doc.name + ": a written text");
}

}  // namespace

int main() {
    kesto::test::TempDir dir("kesto-bench-json");
    std::vector<Document> documents{{"5,000-contact page", ContactsPage(5000), dir / "contacts.json", false},
                                    {"20,000-SMS reply", SmsReply(20000), dir / "sms.json", true}};
    std::printf("Ratios are reference time / our time (above 1: ours is faster), %d runs per sample.\n",
                kRepeats);
    for (auto& doc : documents) {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before CheckDigests opens it.
        std::ofstream(doc.file, std::ios::binary) << doc.text;
        std::printf("%s: %zu bytes\n", doc.name.c_str(), doc.text.size());
        CheckDigests(doc);
        MeasureRead(doc);
        MeasureWrite(doc);
    }
    // A failed Require has already ended the process with status 1, so getting here means those
    // checks held for both documents; how the speeds compare does not affect the status.
    return 0;
}
