/*
 * Turns the recipient text into numbers in two steps: cut it at semicolons, then reduce each token
 * to its number or to an empty string. Listing, counting and normalizing all go through these
 * steps, so they agree on which tokens are valid. No state is kept between calls, and results are
 * copied out of the views passed in.
 */
#include "pages/sms/recipient_grammar.h"

#include <algorithm>
#include <map>

namespace kesto::pages {

namespace {

std::wstring_view Trim(std::wstring_view text, wchar_t c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// The order matters: "- 138 -" gives "138", but in " -138" the blank shields the dash, so "-138"
// is left and fails the digit check for bare numbers.
std::wstring_view TrimDashesThenBlanks(std::wstring_view text) { return Trim(Trim(text, L'-'), L' '); }

}  // namespace

std::wstring ExtractNumber(std::wstring_view token) {
    // The last bracket counts, and text after it is ignored. What stands between the brackets is
    // not checked for digits, so "<138 0000>" keeps its inner blank.
    const size_t close = token.rfind(L'>');
    if (close == std::wstring_view::npos) {
        const std::wstring_view bare = TrimDashesThenBlanks(token);
        const bool digits = !bare.empty() && std::all_of(bare.begin(), bare.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
        return digits ? std::wstring(bare) : std::wstring();
    }
    // A ">" at position 0 has nothing before it, and close - 1 would wrap around.
    const size_t open = close > 0 ? token.rfind(L'<', close - 1) : std::wstring_view::npos;
    if (open == std::wstring_view::npos) return {};
    return std::wstring(TrimDashesThenBlanks(token.substr(open + 1, close - open - 1)));
}

std::vector<std::wstring> SplitRecipients(std::wstring_view text) {
    std::vector<std::wstring> tokens;
    size_t from = 0;
    // Empty tokens between separators are kept: "a;;b" gives "a", "" and "b", while "a;" gives
    // only "a".
    for (size_t cut = text.find(L';'); cut != std::wstring_view::npos; cut = text.find(L';', from)) {
        tokens.emplace_back(text.substr(from, cut - from));
        from = cut + 1;
    }
    if (from < text.size()) tokens.emplace_back(text.substr(from));
    return tokens;
}

std::vector<std::wstring> RecipientNumbers(std::wstring_view text) {
    std::vector<std::wstring> numbers;
    for (const std::wstring& token : SplitRecipients(text)) {
        std::wstring number = ExtractNumber(token);
        if (!number.empty()) numbers.push_back(std::move(number));
    }
    return numbers;
}

int CountRecipients(std::wstring_view text) { return static_cast<int>(RecipientNumbers(text).size()); }

std::wstring NormalizeRecipients(std::wstring_view text) {
    std::map<std::wstring, std::wstring> byNumber;
    for (std::wstring& token : SplitRecipients(text)) {
        std::wstring number = ExtractNumber(token);
        // The map drops repeats and sorts by text, not by value: "10" comes before "9".
        if (!number.empty()) byNumber[std::move(number)] = std::move(token);
    }
    std::wstring out;
    for (const auto& [number, token] : byNumber) out += token + L";";
    return out;
}

size_t TokenStart(std::wstring_view text, size_t caret) {
    // The search starts one before the caret, so a ";" right after it does not count: in "a;b"
    // caret 1 gives 0 and caret 2 gives 2.
    const size_t cut = caret == 0 ? std::wstring_view::npos : text.rfind(L';', std::min(caret, text.size()) - 1);
    return cut == std::wstring_view::npos ? 0 : cut + 1;
}

}  // namespace kesto::pages
