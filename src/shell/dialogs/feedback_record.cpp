/*
 * Reads the signing text from the program's settings and writes a feedback record as signed JSON.
 * The caller loads the text first and passes it to FeedbackJson, which does no file access itself.
 */
#include "shell/dialogs/feedback_record.h"

#include <sstream>

#include "foundation/ini/ini_file.h"
#include "foundation/json/writer.h"
#include "foundation/text/digest.h"
#include "platform/os/encoding.h"

namespace kesto::shell {

std::string LoadFeedbackSigningText(const std::filesystem::path& programFolder) {
    CIni ini(platform::WideFromPath(programFolder / "services.ini"));
    return platform::EncodeFromWide(ini.GetString(L"Feedback", L"SigningText"), platform::Charset::Utf8);
}

std::string FeedbackJson(const FeedbackRecord& record, const std::string& signingText) {
    json::Array types;
    // Box numbers start at 0 but are sent from 1, as strings: box 0 becomes "1".
    for (int type : record.types) types.Insert(json::String(std::to_string(type + 1)));
    json::Object object;
    object["pid"] = json::String(record.pid);
    object["vid"] = json::String(record.vid);
    object["pc_os"] = json::String(record.pcOs);
    object["kesto_version"] = json::String(record.version);
    object["phone"] = json::String(record.phone);
    object["email"] = json::String(record.email);
    object["comments"] = json::String(record.comments);
    object["comments_type"] = types;
    // The three texts are joined without a separator, so their order matters: "A", "1" and "x" are
    // hashed as "A1x".
    object["md5"] = json::String(Md5Hex(record.pcOs + record.version + signingText, HexCase::kUpper));
    std::ostringstream out;
    json::Writer::WriteObject(object, out);
    return out.str();
}

}  // namespace kesto::shell
