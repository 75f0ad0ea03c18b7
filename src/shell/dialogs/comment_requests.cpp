/*
 * Builds the addresses and bodies of the comment requests, sends them and reads the replies, and
 * works out row heights for the list. The two network functions block their caller and combine the
 * smaller helpers: build, send, then parse or return the body. Failures come back as an empty
 * optional or false, because the parsers catch the exceptions of the JSON layer.
 */
#include "shell/dialogs/comment_requests.h"

#include <sstream>

#include "foundation/http/curl_request.h"
#include "foundation/ini/url_encode.h"
#include "foundation/json/members.h"
#include "foundation/json/reader.h"
#include "foundation/json/writer.h"
#include "foundation/log.h"
#include "shell/dialogs/passport_workers.h"

namespace kesto::shell {

namespace {

constexpr int kCommentWrapWidth = 450;
constexpr int kShortCommentHeight = 50;
constexpr int kCommentFrame = 30;

// Catches nothing itself: both callers hold it inside a try block and turn an exception into their
// own failure value.
json::Object ParseObject(const std::string& text) {
    json::Object object;
    std::istringstream in(text);
    json::Reader::Read(object, in);
    return object;
}

}  // namespace

std::string CommentListUrl(const std::string& server, const std::string& appId) {
    return server + "/operation/api/tucaolist?app_id=" + UrlEncode(appId) + "&from_item_num=0&to_item_num=20";
}

std::string CommentSubmitUrl(const std::string& server) { return server + "/operation/api/tucao"; }

std::string CommentSubmitBody(const std::string& appId, const std::string& account, const std::string& comment) {
    json::Object object;
    object["app_id"] = json::String(appId);
    object["user"] = json::String(account);
    object["tucao"] = json::String(comment);
    object["login_name"] = json::String(account);
    std::ostringstream out;
    json::Writer::WriteObject(object, out);
    return out.str();
}

std::optional<std::vector<CommentRecord>> ParseCommentList(const std::string& reply) {
    try {
        const json::Object object = ParseObject(reply);
        // The code is compared as a double, which holds whole numbers such as 1000 exactly.
        if (json::NumberMember(object, "code") != kCommentAccepted) return std::nullopt;
        std::vector<CommentRecord> comments;
        const json::Array& data = json::Member(object, "data").AsConstArray();
        for (auto it = data.Begin(); it != data.End(); ++it) {
            const json::Object& item = it->AsConstObject();
            // The order must match the fields of CommentRecord: all three are strings, so a swap
            // would still compile.
            comments.push_back({json::StringMember(item, "user_name"), json::StringMember(item, "tucao"), json::StringMember(item, "date")});
        }
        return comments;
    } catch (const std::exception&) {
        KLOG_DEBUG("the comment list reply could not be read");
        return std::nullopt;
    }
}

bool IsCommentAccepted(const std::string& reply) {
    try {
        return json::NumberMember(ParseObject(reply), "code") == kCommentAccepted;
    } catch (const std::exception&) {
        return false;
    }
}

int CommentItemHeight(int width, int height) {
    // Also keeps the remainder below from dividing by zero.
    if (height <= 0) return kShortCommentHeight;
    // Whole wrap widths times four thirds of the text height. A text of 1000 x 15 gives 2 * (5 +
    // 15) = 40, then 15 more because 1000 is no multiple of 15, and with the frame 85. Below 450
    // wide the product is 0 and the short height applies.
    int d = (width / kCommentWrapWidth) * (height / 3 + height);
    if (d <= 0) return kShortCommentHeight;
    if (width % height != 0) d += height;
    return d + kCommentFrame;
}

std::optional<std::string> FetchCommentList(const std::string& server, const std::string& appId) {
    std::ostringstream body;
    // Success here means the transfer worked; the reply's code is checked later by
    // ParseCommentList.
    if (doGet(CommentListUrl(server, appId), body, {}, &PassportRequestStop()) != 0) return std::nullopt;
    return body.str();
}

bool SubmitComment(const std::string& server, const std::string& appId, const std::string& account, const std::string& comment) {
    std::ostringstream reply;
    if (doPost(CommentSubmitUrl(server), CommentSubmitBody(appId, account, comment), reply, {},
               &PassportRequestStop()) != 0) return false;
    // A completed transfer is not enough: the server can answer and still refuse the comment.
    if (!IsCommentAccepted(reply.str())) return false;
    KLOG_DEBUG("提交吐槽成功");
    return true;
}

}  // namespace kesto::shell
