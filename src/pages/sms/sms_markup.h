#pragma once
// The markup of the SMS search rows. Message texts, names and numbers are data: every piece of
// them passes CRenderEngine::EscapeMarkup, so only the markers added here are ever read as tags.

#include <string>
#include <string_view>

namespace kesto::pages {

// `text` as markup with every occurrence of `needle` (left to right, not overlapping) in red and
// bold: "<c #FF0000><b>" … "</b></c>". An empty needle marks nothing.
std::wstring HighlightMatches(std::wstring_view text, std::wstring_view needle);

// The markup of an unread snippet: the whole (already built) markup black and bold.
std::wstring UnreadMarkup(const std::wstring& markup);

// The snippet of a search row: every "\n" shown as a blank, then marked.
std::wstring SearchSnippetMarkup(std::wstring_view content, std::wstring_view needle, bool unread);

}  // namespace kesto::pages
