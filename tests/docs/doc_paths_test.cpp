// The guide (docs/architecture.md), its recipes (docs/hacking.md), the README and the notes beside
// the benchmarks and the fuzz targets name files of the tree: each named path must exist, so that a
// newcomer who follows one finds what the text says is there.

#include "doc_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kesto::test {
namespace {

const std::filesystem::path kSourceDir = KESTO_SOURCE_DIR;

std::string ReadDocument(const std::string& relative) {
    std::ifstream in(kSourceDir / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Checked(std::string_view text) {
    std::vector<std::string> paths;
    for (const NamedPath& path : FindNamedPaths(text)) paths.push_back(path.checked);
    return paths;
}

TEST(DocPaths, WordsThatStartWithAFolderOfTheTreeArePaths) {
    EXPECT_EQ(Checked("see `src/foundation/json/reader.cpp`, and tests/support/wait_until.h."),
              (std::vector<std::string>{"src/foundation/json/reader.cpp", "tests/support/wait_until.h"}));
    EXPECT_EQ(Checked("(.ci/run) and \"scripts/fuzz.sh\"; bench/README.md: figures"),
              (std::vector<std::string>{".ci/run", "scripts/fuzz.sh", "bench/README.md"}));
    // Below src/, the documents name a file after its library.
    EXPECT_EQ(Checked("the seam (shell/app/tab_pages.h) and platform/ui"),
              (std::vector<std::string>{"src/shell/app/tab_pages.h", "src/platform/ui"}));
}

TEST(DocPaths, BuildOutputsAndPathsInsideOtherWordsAreNotRead) {
    EXPECT_TRUE(Checked("build/tests/x, build/bench/startup_bench, build-fuzz/corpus/zip").empty());
    EXPECT_TRUE(Checked("$XDG_DATA_HOME/src/x ~/src/x http://host/tests/x kesto://app/docs/x").empty());
    EXPECT_TRUE(Checked("tools/demoservices/pages/appstore.html").size() == 1);
}

TEST(DocPaths, APlaceholderEndsThePathAtTheFolderBeforeIt) {
    EXPECT_EQ(Checked("`tests/fuzz/corpus/<target>/` scripts/deps/*.txt tests/shell/dialogs/{login,driver}"),
              (std::vector<std::string>{"tests/fuzz/corpus/", "scripts/deps/", "tests/shell/dialogs/"}));
    EXPECT_EQ(Checked("tests/... and src/<subsystem>/ and `tests/fuzz/corpus/zip/fault1-\xE2\x80\xA6`"),
              (std::vector<std::string>{"tests/", "src/", "tests/fuzz/corpus/zip/"}));
}

TEST(DocPaths, TheLineOfEachPathIsKept) {
    const std::vector<NamedPath> paths = FindNamedPaths("one\ntwo src/a.h\n\nthree tests/b.cpp");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0].line, 2);
    EXPECT_EQ(paths[1].line, 4);
}

// Each document, and the least number of paths it must be found to name (a scan that found next
// to nothing would pass whatever the text says).
struct Document {
    const char* path;
    std::size_t leastPaths;
};

void PrintTo(const Document& document, std::ostream* out) { *out << document.path; }

class DocPathsExist : public testing::TestWithParam<Document> {};

TEST_P(DocPathsExist, InTheSourceTree) {
    const Document& document = GetParam();
    ASSERT_TRUE(std::filesystem::is_regular_file(kSourceDir / document.path)) << document.path;
    const std::vector<NamedPath> paths = FindNamedPaths(ReadDocument(document.path));
    EXPECT_GE(paths.size(), document.leastPaths) << document.path << " names fewer paths than it did";
    std::string missing;
    for (const NamedPath& path : paths) {
        if (!std::filesystem::exists(kSourceDir / path.checked)) {
            missing += std::string(document.path) + ":" + std::to_string(path.line) + ": " + path.written;
            if (path.written != path.checked) missing += " (looked for " + path.checked + ")";
            missing += "\n";
        }
    }
    EXPECT_TRUE(missing.empty()) << "paths named that are not in the tree:\n" << missing;
}

INSTANTIATE_TEST_SUITE_P(Documents, DocPathsExist,
                         testing::Values(Document{"docs/architecture.md", 300}, Document{"docs/hacking.md", 40},
                                         Document{"README.md", 20},
                                         Document{"bench/README.md", 30}, Document{"tests/fuzz/README.md", 10}),
                         [](const testing::TestParamInfo<Document>& info) {
                             std::string name;
                             for (char c : std::string(info.param.path)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace
}  // namespace kesto::test
