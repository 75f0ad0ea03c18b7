/*
 * Checks reading of files that may be anything, such as pipes, devices, links or huge files, and
 * creation of folders and files that only the owner can use. Reads that could block run in a
 * forked child with a time limit, so a hang becomes a failed expectation instead of a stuck test
 * run. Each test works in its own TempDir, and permission checks go through Mode.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "support/temp_dirs.h"

namespace kesto::platform {
namespace {

unsigned Mode(const std::filesystem::path& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps the permission bits along with set-user-id, set-group-id and sticky, and
    // drops the file type, so the result compares directly with values such as 0600.
    return st.st_mode & 07777;
}

// Runs `read` in a child process and gives its exit status, or -1 when it had not ended within
// 5 s (a read that waits for a writer or never ends), in which case the child is killed.
int ExitOfBoundedRead(const std::function<int()>& read) {
    const pid_t child = ::fork();
    // _exit ends the child without running the parent's exit handlers or flushing its copied stdio
    // buffers, and keeps it from returning into the test runner.
    if (child == 0) ::_exit(read());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, so the loop polls every 10 ms
    // until the child has been reaped or the time is up.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal also gives -1, so a crash in the read is not mistaken for an exit
    // status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OutsideFiles, OnlyRegularFilesWithinTheLimitAreReadAndNothingWaits) {
    test::TempDir dir;
    constexpr std::size_t kLimit = 64 * 1024;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero");
    std::filesystem::create_symlink("good", dir / "link-to-good");
    std::filesystem::create_directory(dir / "folder");
    std::ofstream(dir / "good") << "{\"version\":\"1\"}";
    std::ofstream(dir / "at-limit") << std::string(kLimit, 'a');
    std::ofstream(dir / "one-over") << std::string(kLimit + 1, 'a');
    {  // a file far larger than anyone would read whole: only limit + 1 bytes may be read
        std::ofstream(dir / "huge");
        // Gives the file a length of 1 TiB (2 to the 40th) without writing data. The cast is
        // needed because shifting a plain int that far would overflow.
        std::filesystem::resize_file(dir / "huge", std::uintmax_t{1} << 40);
    }
    struct Case {
        const char* name;
        LinkAtName links;
        FileRefusal refusal;
        std::size_t size;  // of the content read, when read
    };
    // The pairs for "zero" and "link-to-good" show that the link setting is decided first: with
    // kRefuse a link is refused as a link whatever it points to, with kFollow the target is
    // judged. The 15 is the length of the JSON text in "good".
    const Case cases[] = {
        {"fifo", LinkAtName::kFollow, FileRefusal::kNotRegularFile, 0},
        {"zero", LinkAtName::kRefuse, FileRefusal::kLink, 0},
        {"zero", LinkAtName::kFollow, FileRefusal::kNotRegularFile, 0},
        {"folder", LinkAtName::kFollow, FileRefusal::kNotRegularFile, 0},
        {"huge", LinkAtName::kRefuse, FileRefusal::kTooLarge, 0},
        {"one-over", LinkAtName::kRefuse, FileRefusal::kTooLarge, 0},
        {"missing", LinkAtName::kFollow, FileRefusal::kCannotOpen, 0},
        {"link-to-good", LinkAtName::kRefuse, FileRefusal::kLink, 0},
        {"link-to-good", LinkAtName::kFollow, FileRefusal::kNone, 15},
        {"good", LinkAtName::kRefuse, FileRefusal::kNone, 15},
        {"at-limit", LinkAtName::kRefuse, FileRefusal::kNone, kLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.links == LinkAtName::kFollow ? " followed" : ""));
        // Expectations failing in the child would not reach the parent's results, so the outcome
        // travels as the exit status: the refusal value, 100 when content and refusal disagree, or
        // 101 for a wrong size.
        const int exit = ExitOfBoundedRead([&] {
            // Starts at a value that no case expects, so a call that leaves the refusal unset
            // fails, even when the read succeeds.
            FileRefusal refusal = FileRefusal::kReadFailed;
            const std::optional<std::string> content =
                ReadRegularFile(dir / c.name, kLimit, c.links, &refusal);
            if (content.has_value() != (c.refusal == FileRefusal::kNone)) return 100;
            if (content && content->size() != c.size) return 101;
            return static_cast<int>(refusal);
        });
        EXPECT_EQ(exit, static_cast<int>(c.refusal));
    }
    EXPECT_EQ(ReadRegularFile(dir / "good", kLimit), "{\"version\":\"1\"}");
    // The head reader takes the first 3 bytes of a file of any length, where ReadRegularFile
    // refuses it as too large. The bytes are zero because the file was only extended.
    EXPECT_EQ(ReadRegularFileHead(dir / "huge", 3), std::string(3, '\0'));
}

TEST(OutsideFiles, AStreamIsOpenedOnlyOnARegularFileWithoutWaitingForAWriter) {
    test::TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::ofstream(dir / "good") << "line\n";
    const int exit = ExitOfBoundedRead([&] {
        FileRefusal refusal = FileRefusal::kNone;
        // A plain blocking open of a pipe for reading waits for a writer. None exists here, so
        // such an open would run into the child's time limit and give -1.
        std::FILE* stream = OpenRegularFileStream(dir / "fifo", LinkAtName::kFollow, &refusal);
        return stream ? 100 : static_cast<int>(refusal);
    });
    EXPECT_EQ(exit, static_cast<int>(FileRefusal::kNotRegularFile));
    std::FILE* stream = OpenRegularFileStream(dir / "good", LinkAtName::kRefuse);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(::fcntl(::fileno(stream), F_GETFL) & O_NONBLOCK, 0);  // reads wait as usual
    EXPECT_NE(::fcntl(::fileno(stream), F_GETFD) & FD_CLOEXEC, 0);
    char line[8] = {};
    EXPECT_NE(std::fgets(line, sizeof line, stream), nullptr);
    EXPECT_STREQ(line, "line\n");
    std::fclose(stream);
}

TEST(PrivateFiles, EveryMissingFolderLevelIsCreated0700AndExistingOnesAreKept) {
    test::TempDir dir;
    // Sets the base folder to a mode other than 0700, so the later check can tell that an existing
    // folder was left as it was.
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const auto target = dir.path() / "a" / "b" / "c";
    ASSERT_TRUE(EnsurePrivateFolder(target));
    for (const auto& level : {dir.path() / "a", dir.path() / "a" / "b", target}) EXPECT_EQ(Mode(level), 0700u);
    EXPECT_EQ(Mode(dir.path()), 0755u);
    EXPECT_TRUE(EnsurePrivateFolder(target));  // a second call changes nothing
    // Appending an empty component gives a path that ends in a separator, and the folder "d" must
    // still be created.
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
    // The explicit length keeps the zero byte in the middle; built from the literal alone, the
    // string would end after "x".
    ASSERT_TRUE(WritePrivateFile(file, std::string("x\0y", 3)));
    EXPECT_EQ(ReadRegularFile(file, 3), std::string("x\0y", 3));
    // Counts the entries of the folder: a temporary file left behind by either write would make it
    // more than one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no leftovers
    EXPECT_FALSE(WritePrivateFile(dir / "missing" / "f", "x"));
    EXPECT_FALSE(ReadRegularFile(dir / "missing" / "f", 3));
}

TEST(PrivateFiles, EnsurePrivateFileCreatesMissingFilesOnlyAndKeepsContent) {
    test::TempDir dir;
    const auto file = dir / "kesto.log";
    ASSERT_TRUE(EnsurePrivateFile(file));
    EXPECT_EQ(Mode(file), 0600u);
    std::ofstream(file, std::ios::app) << "line";
    ASSERT_TRUE(EnsurePrivateFile(file));
    EXPECT_EQ(ReadRegularFile(file, 4), "line");
}

}  // namespace
}  // namespace kesto::platform
