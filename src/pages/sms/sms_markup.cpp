/*
 * Builds DuiLib markup for search hits: a snippet is flattened to one line, cut at its matches,
 * escaped piece by piece with tags put around the matches, and wrapped once more when it is
 * unread.
 */
#include "pages/sms/sms_markup.h"

#include "platform/ui/ui_render.h"

namespace kesto::pages {

namespace {

void AppendEscaped(std::wstring& out, std::wstring_view piece) {
    if (piece.empty()) return;
    out += DuiLib::CRenderEngine::EscapeMarkup(std::wstring(piece).c_str());
}

}  // namespace

std::wstring HighlightMatches(std::wstring_view text, std::wstring_view needle) {
    std::wstring out;
    size_t from = 0;
    if (!needle.empty()) {
        for (size_t hit = text.find(needle); hit != std::wstring_view::npos; hit = text.find(needle, from)) {
            AppendEscaped(out, text.substr(from, hit - from));
            out += L"<c #FF0000><b>";
            AppendEscaped(out, needle);
            out += L"</b></c>";
            // The next search starts behind the match: in "aaa" with needle "aa" the hit at 0 sets
            // from to 2, and the last "a" is left for the plain tail.
            from = hit + needle.size();
        }
    }
    AppendEscaped(out, text.substr(from));
    return out;
}

std::wstring UnreadMarkup(const std::wstring& markup) { return L"<c #000000><b>" + markup + L"</b></c>"; }

std::wstring SearchSnippetMarkup(std::wstring_view content, std::wstring_view needle, bool unread) {
    std::wstring flat(content);
    for (wchar_t& c : flat)
        if (c == L'\n') c = L' ';
    std::wstring markup = HighlightMatches(flat, needle);
    return unread ? UnreadMarkup(markup) : markup;
}

}  // namespace kesto::pages
