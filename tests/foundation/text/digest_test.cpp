/*
 * Checks the MD5, SHA-1 and SHA-256 helpers against known digests, then writes the same three
 * bytes to a temporary file and expects the file variants to agree with the in-memory ones.
 */
#include "foundation/text/digest.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dirs.h"

namespace kesto {
namespace {

TEST(Digest, KnownValuesInBothCasesOfMemoryAndFiles) {
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("abc", HexCase::kUpper), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256Hex(std::string_view("a\0b", 3)), Sha256Hex(std::string("a\0b", 3)));  // bytes, not C text
    EXPECT_NE(Sha256Hex(std::string_view("a\0b", 3)), Sha256Hex("a"));

    test::TempDir dir;
    const auto file = dir.path() / "abc.bin";
    std::ofstream(file, std::ios::binary) << "abc";
    EXPECT_EQ(FileMd5Hex(file), Md5Hex("abc"));
    EXPECT_EQ(FileSha256Hex(file), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A missing file gives an empty string, which cannot be mistaken for the digest of empty
    // input: that is 64 hex digits.
    EXPECT_EQ(FileMd5Hex(dir.path() / "missing"), "");
    EXPECT_EQ(FileSha256Hex(dir.path() / "missing"), "");
}

}  // namespace
}  // namespace kesto
