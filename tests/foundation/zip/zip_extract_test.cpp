/*
 * Runs UnzipToFolder and ExtractZipEntry on archives built on the spot in a temporary folder.
 * MakeZip writes the entries, Damage can then corrupt one, and each test judges the result both by
 * the return value and by what is on disk afterwards. The cases cover entry names, links, broken
 * archives and the limits on extracted size and on its ratio to the archive.
 */
#include "foundation/zip/zip_extract.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/encoding.h"
#include "support/temp_dirs.h"

namespace {

namespace fs = std::filesystem;
using kesto::platform::WideFromPath;

// The name goes into the archive byte for byte, so a test can use backslashes, "..", absolute
// paths or ANSI bytes. With utf8Name unset, the reader has to take the name as ANSI.
struct Entry {
    std::string name;
    std::string data;
    bool utf8Name = false;
    unsigned unixMode = 0;  // kept in the upper half of the external attributes when set
};

// Builds an archive with minizip's writer; stored (not deflated) so tests can damage the data.
void MakeZip(const fs::path& path, const std::vector<Entry>& entries, bool stored = false) {
    // Mode 0 creates the archive anew, so loops can reuse one path without keeping entries of the
    // previous round.
    zipFile zip = zipOpen64(path.c_str(), 0);
    ASSERT_NE(zip, nullptr);
    for (const auto& e : entries) {
        zip_fileinfo info{};
        info.external_fa = static_cast<uLong>(e.unixMode) << 16;
        // Host system 3 means Unix in the ZIP format and marks the upper half of the attributes as
        // a Unix mode. For the link entries, 0120777 is a symbolic link with all permission bits
        // set, which is 0xA1FF before the shift.
        const uLong madeBy = e.unixMode ? (3u << 8) : 0;
        // Flag 0x800 declares the name to be UTF-8. Method 0 stores the data unchanged, and the
        // negative window bits select raw deflate as ZIP requires.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, e.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                          stored ? 0 : Z_DEFLATED, stored ? 0 : Z_DEFAULT_COMPRESSION, 0,
                                          -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, madeBy,
                                          e.utf8Name ? 0x800 : 0, 0),
                  ZIP_OK);
        if (!e.data.empty()) {
            ASSERT_EQ(zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
}

// A file that cannot be opened reads as empty, so tests that expect an empty file must check
// separately that it exists.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that do not compress: every one of the 20,000 differs from a simple pattern.
std::string Noise(size_t size) {
    std::string out(size, '\0');
    // The fixed seed gives the same bytes on every run. It must not be zero, because a xorshift
    // state of zero stays zero.
    uint32_t x = 2463534242u;
    for (auto& c : out) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return out;
}

// Flips one byte of an entry's stored data inside the archive file.
void Damage(const fs::path& archive, const std::string& data) {
    std::string bytes = ReadFile(archive);
    // The search works only on stored entries; deflated data would not contain the original bytes.
    const size_t at = bytes.find(data);
    ASSERT_NE(at, std::string::npos);
    // XOR with a nonzero value is sure to change the byte. Sizes and headers stay as they were, so
    // only the checksum can reveal the damage.
    bytes[at + data.size() / 2] ^= 0x5A;
    WriteFile(archive, bytes);
}

// Folders are counted as well as files, and a missing folder counts as zero. Links to folders are
// counted but not entered.
size_t CountFiles(const fs::path& folder) {
    if (!fs::exists(folder)) return 0;
    return static_cast<size_t>(
        std::distance(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator()));
}

class ZipTest : public ::testing::Test {
protected:
    // Must stay the first member: the two paths below are built from it, and members are
    // initialised in order of declaration.
    kesto::test::TempDir dir_;
    fs::path archive_ = dir_ / "package.zip";
    fs::path target_ = dir_ / "out";
};

TEST_F(ZipTest, UnpacksTheWholeTree) {
    const std::string big = Noise(20000);
    // Both kinds of slash separate folders, and "." parts vanish from the path. The unflagged name
    // D6 D0 is ANSI and must appear on disk as the UTF-8 bytes E4 B8 AD.
    MakeZip(archive_, {
                          {"drv/", ""},
                          {"drv/a.inf", "[Version]\r\n"},
                          {"drv\\sub\\b.sys", "binary"},
                          {"deep/x/y.bin", big},  // no folder entries before it
                          {"\xD6\xD0.txt", "ansi name"},
                          {"\xE6\x96\x87.txt", "utf-8 name", true},
                          {"./dot/./z.txt", "z"},
                          {"empty.txt", ""},
                      });
    ASSERT_TRUE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_)));
    const std::pair<fs::path, std::string> files[] = {
        {target_ / "drv" / "a.inf", "[Version]\r\n"},
        {target_ / "drv" / "sub" / "b.sys", "binary"},
        {target_ / "deep" / "x" / "y.bin", big},
        {target_ / "\xE4\xB8\xAD.txt", "ansi name"},
        {target_ / "\xE6\x96\x87.txt", "utf-8 name"},
        {target_ / "dot" / "z.txt", "z"},
        {target_ / "empty.txt", ""},
    };
    for (const auto& [path, data] : files) {
        ASSERT_TRUE(fs::is_regular_file(path)) << path;
        EXPECT_EQ(ReadFile(path), data) << path;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // Extracted files are readable and writable by the owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
    // Seven files and five folders make twelve; a stray or temporary file would break the count.
    EXPECT_EQ(CountFiles(target_), std::size(files) + 5);  // drv, drv/sub, deep, deep/x, dot
}

TEST_F(ZipTest, RefusesArchivesThatReachOutside) {
    const Entry bad[] = {
        {"../evil.txt", "x"},
        {"a/../../evil.txt", "x"},
        {"a\\..\\..\\evil.txt", "x"},
        {"..", "x"},
        {"/tmp/evil.txt", "x"},
        {"\\evil.txt", "x"},
        {"C:/evil.txt", "x"},
        {"c:evil.txt", "x"},
        {"link", "/etc", false, 0120777},
        {"", "x"},
    };
    for (const auto& entry : bad) {
        SCOPED_TRACE(entry.name);
        fs::remove_all(target_);
        // The good entry comes first, so an empty target shows that the names are checked before
        // anything is written.
        MakeZip(archive_, {{"ok.txt", "fine"}, entry});
        EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_)));
        EXPECT_EQ(CountFiles(target_), 0u);
        EXPECT_FALSE(fs::exists(dir_ / "evil.txt"));
    }
}

TEST_F(ZipTest, NeverWritesThroughALinkInTheTarget) {
    const fs::path outside = dir_ / "outside";
    fs::create_directories(outside);
    fs::create_directories(target_);
    fs::create_directory_symlink(outside, target_ / "link");
    // This link points to a file that does not exist. Opening it for writing through the link
    // would create the file outside, which the count below would notice.
    fs::create_symlink(outside / "file.txt", target_ / "file.txt");
    // Covers a linked parent folder, a folder entry that is itself a link, and a linked file. The
    // second must fail although it carries no data.
    const std::vector<Entry> cases[] = {
        {{"link/x.txt", "x"}},
        {{"link/", ""}},
        {{"file.txt", "x"}},
    };
    for (const auto& entries : cases) {
        MakeZip(archive_, entries);
        EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_))) << entries[0].name;
        EXPECT_EQ(CountFiles(outside), 0u);
    }
}

TEST_F(ZipTest, ReportsArchivesThatCannotBeUnpacked) {
    EXPECT_FALSE(UnzipToFolder(WideFromPath(dir_ / "missing.zip"), WideFromPath(target_)));

    WriteFile(archive_, "this is not an archive");
    EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_)));
    EXPECT_EQ(CountFiles(target_), 0u);

    const std::string data = Noise(3000);
    MakeZip(archive_, {{"damaged.bin", data}}, true);
    Damage(archive_, data);
    EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_)));
    // A checksum can be judged only after the data has been read, so a file already begun must be
    // gone again.
    EXPECT_FALSE(fs::exists(target_ / "damaged.bin"));

    // A file where an entry needs a folder.
    fs::remove_all(target_);
    // The first entry creates "a" as a file, which the second then needs as a folder.
    MakeZip(archive_, {{"a", "file"}, {"a/b.txt", "x"}});
    EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_)));
}

// 30 MiB of zeros deflate to some 30 KB: far beyond 200 times the archive's size.
TEST_F(ZipTest, DefaultLimitsRefuseABombAndLeaveNoPartialFile) {
    MakeZip(archive_, {{"small.txt", "fine"}, {"zeros.bin", std::string(30u << 20, '\0')}});
    // Pins the arithmetic: 200 times at most 100,000 bytes is 20,000,000, well below the
    // 31,457,280 bytes of zeros, so the ratio alone is enough to refuse.
    ASSERT_LT(fs::file_size(archive_), 100'000u);
    EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_)));
    EXPECT_FALSE(fs::exists(target_ / "zeros.bin"));
    // Entries completed before the limit is hit stay on disk, unlike with a bad name, where
    // nothing is written.
    EXPECT_EQ(ReadFile(target_ / "small.txt"), "fine");
    const fs::path one = dir_ / "one.bin";
    EXPECT_FALSE(ExtractZipEntry(WideFromPath(archive_), L"zeros.bin", WideFromPath(one)));
    EXPECT_FALSE(fs::exists(one));
}

TEST_F(ZipTest, LimitsCountEveryEntryWhileWriting) {
    const std::string part = Noise(600'000);  // stored: a ratio of about one
    MakeZip(archive_, {{"a.bin", part}, {"b.bin", part}}, true);
    // The first entry takes 600,000 of the 1,000,000 bytes; the second would bring the total to
    // 1,200,000 and is refused.
    const ZipLimits tight{1'000'000, 200};
    EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(target_), tight));
    EXPECT_EQ(ReadFile(target_ / "a.bin"), part);
    EXPECT_FALSE(fs::exists(target_ / "b.bin"));
    // The limit is inclusive: a total of exactly 1,200,000 bytes passes.
    EXPECT_TRUE(UnzipToFolder(WideFromPath(archive_), WideFromPath(dir_ / "exact"), ZipLimits{1'200'000, 200}));
    // Extracting one entry counts only its own 600,000 bytes, so the limits that stopped the whole
    // archive allow it, while a limit one byte lower does not.
    EXPECT_TRUE(ExtractZipEntry(WideFromPath(archive_), L"b.bin", WideFromPath(dir_ / "b.bin"), tight));
    EXPECT_FALSE(ExtractZipEntry(WideFromPath(archive_), L"b.bin", WideFromPath(dir_ / "c.bin"), ZipLimits{599'999, 200}));
    EXPECT_FALSE(fs::exists(dir_ / "c.bin"));
}

TEST_F(ZipTest, RatioIsOfAllExtractedBytesToTheArchiveSize) {
    MakeZip(archive_, {{"x.txt", std::string(1'000'000, 'x')}});
    // The division rounds down, so this ratio falls just short and the next one suffices. For an
    // archive of 1,150 bytes it would be 869, allowing 999,350 bytes, while 870 allows 1,000,500.
    // The byte limit of 1 << 30 is far away, so only the ratio decides.
    const auto ratio = static_cast<uint32_t>(1'000'000 / fs::file_size(archive_));
    EXPECT_FALSE(UnzipToFolder(WideFromPath(archive_), WideFromPath(dir_ / "under"), ZipLimits{1u << 30, ratio}));
    EXPECT_FALSE(fs::exists(dir_ / "under" / "x.txt"));
    EXPECT_TRUE(UnzipToFolder(WideFromPath(archive_), WideFromPath(dir_ / "over"), ZipLimits{1u << 30, ratio + 1}));
}

TEST_F(ZipTest, ExtractsOneEntryWhole) {
    const std::string icon = Noise(20000);
    MakeZip(archive_, {{"AndroidManifest.xml", "m"}, {"res/drawable/icon.png", icon}});
    // The folder has to exist beforehand: ExtractZipEntry does not create the parents of its
    // target.
    fs::create_directories(target_);
    const fs::path out = target_ / "icon.png";
    ASSERT_TRUE(ExtractZipEntry(WideFromPath(archive_), L"res/drawable/icon.png", WideFromPath(out)));
    EXPECT_EQ(ReadFile(out), icon);

    const fs::path upper = target_ / "upper.png";
    // Entry names are matched without regard to letter case.
    ASSERT_TRUE(ExtractZipEntry(WideFromPath(archive_), L"RES/Drawable/ICON.png", WideFromPath(upper)));
    EXPECT_EQ(ReadFile(upper), icon);
}

TEST_F(ZipTest, ExtractEntryOutcomes) {
    const std::string data = Noise(5000);
    MakeZip(archive_, {{"a.txt", "a"}, {"link", "/etc/passwd", false, 0120777}});
    const fs::path damaged = dir_ / "damaged.zip";
    MakeZip(damaged, {{"d.bin", data}}, true);
    Damage(damaged, data);
    const fs::path notArchive = dir_ / "plain.txt";
    WriteFile(notArchive, "plain");
    fs::create_directories(target_);
    const fs::path existing = target_ / "existing.txt";
    WriteFile(existing, "keep me");

    struct Case {
        fs::path archive;
        std::wstring entry;
        fs::path target;
        bool result;
        bool targetExistsAfter;
    };
    // Success with an existing target does not mean that the entry was written, so the content is
    // compared after the loop. The failing cases must leave no target behind.
    const Case cases[] = {
        {archive_, L"a.txt", existing, true, true},  // an existing target is left alone
        {archive_, L"missing.txt", target_ / "m1", false, false},
        {archive_, L"link", target_ / "m2", false, false},  // symbolic link entry
        {damaged, L"d.bin", target_ / "m3", false, false},  // CRC mismatch: no partial file
        {notArchive, L"a.txt", target_ / "m4", false, false},
        {dir_ / "missing.zip", L"a.txt", target_ / "m5", false, false},
        {archive_, L"a.txt", dir_ / "no" / "folder" / "a.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.string());
        EXPECT_EQ(ExtractZipEntry(WideFromPath(c.archive), c.entry, WideFromPath(c.target)), c.result);
        EXPECT_EQ(fs::exists(c.target), c.targetExistsAfter);
    }
    EXPECT_EQ(ReadFile(existing), "keep me");
}

}  // namespace
