#include "platform/os/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dirs.h"

namespace kesto::platform {
namespace {

unsigned Mode(const std::filesystem::path& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(PrivateFiles, EveryMissingFolderLevelIsCreated0700AndExistingOnesAreKept) {
    test::TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const auto target = dir.path() / "a" / "b" / "c";
    ASSERT_TRUE(EnsurePrivateFolder(target));
    for (const auto& level : {dir.path() / "a", dir.path() / "a" / "b", target}) EXPECT_EQ(Mode(level), 0700u);
    EXPECT_EQ(Mode(dir.path()), 0755u);
    EXPECT_TRUE(EnsurePrivateFolder(target));  // a second call changes nothing
    EXPECT_TRUE(EnsurePrivateFolder(dir.path() / "a" / "d" / ""));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a" / "d"));
}

TEST(PrivateFiles, FolderCreationFailsWhereAFileStands) {
    test::TempDir dir;
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(EnsurePrivateFolder(dir.path() / "file" / "sub"));
    EXPECT_FALSE(EnsurePrivateFolder(""));
}

TEST(PrivateFiles, WrittenFilesAre0600AndReplacedWhole) {
    test::TempDir dir;
    const auto file = dir / "login.info";
    ASSERT_TRUE(WritePrivateFile(file, "first content"));
    EXPECT_EQ(Mode(file), 0600u);
    ASSERT_TRUE(WritePrivateFile(file, std::string("x\0y", 3)));
    EXPECT_EQ(ReadWholeFile(file), std::string("x\0y", 3));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no leftovers
    EXPECT_FALSE(WritePrivateFile(dir / "missing" / "f", "x"));
    EXPECT_FALSE(ReadWholeFile(dir / "missing" / "f"));
}

TEST(PrivateFiles, EnsurePrivateFileCreatesMissingFilesOnlyAndKeepsContent) {
    test::TempDir dir;
    const auto file = dir / "kesto.log";
    ASSERT_TRUE(EnsurePrivateFile(file));
    EXPECT_EQ(Mode(file), 0600u);
    std::ofstream(file, std::ios::app) << "line";
    ASSERT_TRUE(EnsurePrivateFile(file));
    EXPECT_EQ(ReadWholeFile(file), "line");
}

}  // namespace
}  // namespace kesto::platform
