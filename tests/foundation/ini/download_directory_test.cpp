/*
 * Checks that EnsureDownloadDirectory creates a whole chain of folders, accepts one that exists
 * and fails where a file is in the way.
 */
#include "foundation/ini/download_directory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace {

using kesto::platform::WideFromPath;

TEST(EnsureDownloadDirectory, CreatesMissingFoldersOnly) {
    kesto::test::TempDir dir;
    const auto existing = dir / "existing";
    std::filesystem::create_directory(existing);
    std::ofstream(existing / "keep.txt") << "x";
    // Three levels are missing at once, and the last has a non-ASCII name.
    const auto deep = dir / "a" / "b" / "\xE4\xB8\x8B\xE8\xBD\xBD";
    const auto file = dir / "plain-file";
    std::ofstream(file) << "x";

    EXPECT_TRUE(EnsureDownloadDirectory(WideFromPath(existing)));
    EXPECT_TRUE(std::filesystem::exists(existing / "keep.txt"));

    EXPECT_TRUE(EnsureDownloadDirectory(WideFromPath(deep)));
    EXPECT_TRUE(std::filesystem::is_directory(deep));

    // A plain file is neither a folder nor a place to create one below.
    EXPECT_FALSE(EnsureDownloadDirectory(WideFromPath(file)));
    EXPECT_FALSE(EnsureDownloadDirectory(WideFromPath(file / "below")));
}

}  // namespace
