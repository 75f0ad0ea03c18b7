#pragma once
// The feedback the user sends from the feedback dialog: the signed JSON record posted to the
// assistant server's "/service/api/comment".
//
// The signature is the upper-case MD5 of the PC's OS name, the program's version name and a
// 12-character signing text shared with the server ("[Feedback] SigningText" of the program
// folder's "services.ini"). It is computed over public data, so it only marks the record as the
// program's; it authenticates nothing.

#include <filesystem>
#include <string>
#include <vector>

namespace kesto::shell {

struct FeedbackRecord {
    std::string pid, vid;  // the first attached phone's; empty without one
    std::string pcOs;
    std::string version;
    std::string phone, email, comments;  // UTF-8
    std::vector<int> types;              // the ticked boxes, 0 to 8
};

// "[Feedback] SigningText" of the program folder's "services.ini"; empty when none is set.
std::string LoadFeedbackSigningText(const std::filesystem::path& programFolder);

// The record's JSON text: "pid", "vid", "pc_os", "kesto_version", "phone", "email", "comments",
// "comments_type" (the ticked boxes as "1" to "9") and "md5", in that order.
std::string FeedbackJson(const FeedbackRecord& record, const std::string& signingText);

}  // namespace kesto::shell
