#pragma once
// Finds the repository paths a document names, so that a test can check each one exists.

#include <string>
#include <string_view>
#include <vector>

namespace kesto::test {

struct NamedPath {
    std::string written;  // as the text has it (trailing punctuation left out)
    std::string checked;  // the path to look for, relative to the source tree
    int line = 0;         // 1-based
};

// Every path the text names:
// - a word that starts with one of the tree's top folders (src/, tests/, tools/, scripts/,
//   bench/, resources/, cmake/, docs/, artwork/, .ci/) is a path from the tree's root;
// - a word that starts with a folder of src/ (platform/, foundation/, shell/, …) is a path below
//   src/, as the documents write them after naming the library;
// - a word only counts where it starts: "build/tests/x" (a build output) and "a/src/b" name
//   nothing, nor does "$XDG_DATA_HOME/…";
// - a placeholder or wildcard (`<name>`, `*`, `{a,b}`, `...`, `…`, `$VAR`) ends the path at the
//   folder before it: "tests/fuzz/corpus/<target>/" is checked as "tests/fuzz/corpus/".
std::vector<NamedPath> FindNamedPaths(std::string_view text);

}  // namespace kesto::test
