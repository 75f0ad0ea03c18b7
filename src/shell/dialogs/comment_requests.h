#pragma once
// The app comments' exchanges with the assistant server's operation interface: the list of the
// latest 20 comments of an app and the submit of a new one, and the height a listed comment takes.
// A reply that is not JSON, lacks "code" or (for the list) "data", or has items without their
// members is a failed request.

#include <optional>
#include <string>
#include <vector>

namespace kesto::shell {

// One listed comment (UTF-8 texts).
struct CommentRecord {
    std::string user_name;
    std::string tucao;
    std::string date;
    bool operator==(const CommentRecord&) const = default;
};

inline constexpr double kCommentAccepted = 1000;

// "<server>/operation/api/tucaolist?app_id=<app id, encoded>&from_item_num=0&to_item_num=20".
std::string CommentListUrl(const std::string& server, const std::string& appId);
std::string CommentSubmitUrl(const std::string& server);
// {"app_id", "user", "tucao", "login_name"} in that order, as the program's JSON writer writes it.
std::string CommentSubmitBody(const std::string& appId, const std::string& account, const std::string& comment);

// The comments of a list reply whose "code" is 1000; nothing for any other reply.
std::optional<std::vector<CommentRecord>> ParseCommentList(const std::string& reply);
// True for a submit reply whose "code" is 1000.
bool IsCommentAccepted(const std::string& reply);

// The fixed height of a listed comment whose text measures `width` x `height` pixels.
int CommentItemHeight(int width, int height);

// The network side (worker threads): the list reply body, nothing on failure; whether the server
// accepted the comment.
std::optional<std::string> FetchCommentList(const std::string& server, const std::string& appId);
bool SubmitComment(const std::string& server, const std::string& appId, const std::string& account, const std::string& comment);

}  // namespace kesto::shell
