// The assistant server's replies that the summary page, the dialogs and the self-update read: the
// recommended apps and the highlighted app, the greeting and the like state, the comment list and
// a comment's submit, the warm tips and their save, the update check. The first byte chooses the
// reader; the rest is the reply body. A reader refuses what it cannot read through its own result;
// besides crashes and undefined behaviour, a finding is a greeting cut longer than the page shows.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/text/text_convert.h"
#include "fuzz/fuzz_input.h"
#include "pages/myphone/greeting_texts.h"
#include "pages/myphone/recommend_replies.h"
#include "services/update/update_manger.h"
#include "shell/dialogs/comment_requests.h"
#include "shell/dialogs/warm_tips_answer.h"

namespace {

using Reader = std::function<void(const std::string& reply)>;

void ReadRecommendations(const std::string& reply) {
    const auto object = kesto::pages::ParseReplyObject(reply);
    if (!object) return;
    kesto::pages::ReplyCode(*object);
    kesto::pages::ReadRecommendList(*object);
}

void ReadTheOne(const std::string& reply) {
    const auto object = kesto::pages::ParseReplyObject(reply);
    if (!object) return;
    kesto::pages::ReadTheOne(*object);
    kesto::pages::TheOneIcon(*object);
}

void ReadGreeting(const std::string& reply) {
    const auto greeting = kesto::pages::ParseGreetingReply(reply);
    kesto::pages::ParseLikeState(reply);
    kesto::pages::IsLikeAccepted(reply);
    if (!greeting) return;
    const std::wstring cut = kesto::pages::CutGreeting(greeting->tip);
    if (kesto::UnicodeToAnsi(cut).size() > kesto::pages::kGreetingBytes) kesto::fuzz::Finding("a greeting cut too long");
    if (greeting->date) kesto::pages::LocalDateText(*greeting->date);
}

void ReadComments(const std::string& reply) {
    kesto::shell::ParseCommentList(reply);
    kesto::shell::IsCommentAccepted(reply);
}

void ReadTips(const std::string& reply) {
    kesto::shell::IsTipsSavedAnswer(reply);
    kesto::shell::ReadTipsAnswer(reply);
}

const std::vector<Reader>& Readers() {
    static const std::vector<Reader> readers = {
        ReadRecommendations,
        ReadTheOne,
        ReadGreeting,
        ReadComments,
        ReadTips,
        [](const std::string& reply) { kesto::services::ParseUpdateAnswer(reply); },
    };
    return readers;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kesto::fuzz::FuzzInput input(data, size);
    const Reader& read = input.Choose(Readers());
    read(input.TakeRest());
    return 0;
}
