/*
 * Collects the repository paths that a text mentions, each with its line number and the form in
 * which it can be checked. FindNamedPaths walks the text once, tries the known folder prefixes
 * wherever a word may start, and goes on behind each path it takes. Paths that begin with a source
 * folder get src/ put in front, and paths with a placeholder are cut back to their last folder.
 */
#include "doc_paths.h"

#include <array>

namespace kesto::test {
namespace {

constexpr std::array<std::string_view, 10> kRootFolders = {
    "src/", "tests/", "tools/", "scripts/", "bench/", "resources/", "cmake/", "docs/", "artwork/", ".ci/"};
constexpr std::array<std::string_view, 12> kSourceFolders = {
    "platform/", "foundation/", "connection/", "phonedata/", "services/", "cloud/", "shell/",
    "webview/",  "pages/",      "kestopcassistant/", "apkutils/", "drvpkginstall/"};

bool IsPathByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '/' || c == '-' || c == '+';
}

// A character that stands for what the text does not spell out of a path.
bool StartsPlaceholder(std::string_view rest) {
    if (rest.empty()) return false;
    const char c = rest.front();
    // The three bytes are the UTF-8 form of the single ellipsis character.
    return c == '<' || c == '*' || c == '{' || c == '$' || c == '[' || rest.starts_with("\xE2\x80\xA6");
}

// A word may start a path only where no path character (or '$', '~', ':') comes right before it.
bool StartsWord(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    const char before = text[at - 1];
    // A slash counts as a path byte, so src/platform/x is found once and not again as platform/x.
    return !IsPathByte(before) && before != '$' && before != '~' && before != ':' && before != '@';
}

// Cuts a path that runs into a placeholder back to its last folder.
std::string UpToLastFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

}  // namespace

std::vector<NamedPath> FindNamedPaths(std::string_view text) {
    std::vector<NamedPath> found;
    int line = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            continue;
        }
        if (!StartsWord(text, i)) continue;
        const std::string_view rest = text.substr(i);
        std::string base;
        bool matched = false;
        for (std::string_view folder : kRootFolders) matched = matched || rest.starts_with(folder);
        // The source folders are tried only when no root folder fits, so a path that already has
        // its src/ does not get another.
        if (!matched) {
            for (std::string_view folder : kSourceFolders) matched = matched || rest.starts_with(folder);
            if (matched) base = "src/";
        }
        if (!matched) continue;

        std::size_t end = i;
        while (end < text.size() && IsPathByte(text[end])) ++end;
        std::string_view word = text.substr(i, end - i);
        std::string checked;
        // Three plain dots are path bytes and end up inside the word, whereas the other
        // placeholders end it and are looked for right behind it. Both src/pages/... and
        // src/pages/ho* are checked as src/pages/.
        if (const std::size_t dots = word.find("..."); dots != std::string_view::npos) {
            checked = UpToLastFolder(word.substr(0, dots));
        } else if (StartsPlaceholder(text.substr(end))) {
            checked = UpToLastFolder(word);
        } else {
            // A full stop that ends a sentence is a path byte too, so docs/build.md. loses its
            // last dot here.
            while (!word.empty() && (word.back() == '.' || word.back() == ',' || word.back() == '-')) {
                word.remove_suffix(1);
            }
            checked = std::string(word);
        }
        if (!checked.empty()) found.push_back({std::string(word), base + checked, line});
        // The loop adds one, so the scan resumes exactly at the byte behind the word. A line end
        // there is still counted.
        i = end > i ? end - 1 : i;
    }
    return found;
}

}  // namespace kesto::test
