#include "shell/app/command_line_block.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "handover_test_support.h"
#include "shell/app/shared_command_line.h"
#include "support/log_capture.h"
#include "support/temp_dirs.h"

namespace kesto::shell {
namespace {

using Bytes = std::vector<unsigned char>;

// A block whose length field says `n`, of `size` bytes.
Bytes BlockClaiming(std::uint32_t n, std::size_t size = kCommandLineBlockSize) {
    Bytes block(size, 'a');
    for (std::size_t i = 0; i < 4 && i < size; ++i) block[i] = static_cast<unsigned char>(n >> (8 * i));
    return block;
}

TEST(CommandLineBlock, TenUnitsGiveTheLengthThenTwentyBytesOfText) {
    const auto block = EncodeCommandLineBlock(u"prog -test");
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), kCommandLineBlockSize);
    Bytes expected = {0x0A, 0, 0, 0};
    for (char c : std::string("prog -test")) expected.insert(expected.end(), {static_cast<unsigned char>(c), 0});
    expected.resize(kCommandLineBlockSize, 0);
    EXPECT_EQ(*block, expected);
    EXPECT_EQ(DecodeCommandLineBlock(*block), u"prog -test");
    EXPECT_FALSE(EncodeCommandLineBlock(std::u16string(kMaxCommandLineUnits + 1, u'x')));
}

TEST(CommandLineBlock, TheReaderTrustsNoLength) {
    const struct {
        std::uint32_t n;
        std::size_t size;
        bool taken;
    } cases[] = {
        {0, kCommandLineBlockSize, true},   {1022, kCommandLineBlockSize, true}, {1023, kCommandLineBlockSize, false},
        {5000, kCommandLineBlockSize, false}, {0xFFFFFFFF, kCommandLineBlockSize, false}, {10, 23, false},
        {10, 24, true},                       {0, 3, false},
    };
    for (const auto& c : cases) {
        const auto line = DecodeCommandLineBlock(BlockClaiming(c.n, c.size));
        EXPECT_EQ(line.has_value(), c.taken) << c.n << " in " << c.size;
        if (line) {
            EXPECT_EQ(line->size(), c.n);
        }
    }
}

TEST(SharedCommandLine, TheWriterLeavesTheBlockForTheReaderWhoRemovesIt) {
    test::PrivateBlock block;
    ASSERT_TRUE(WriteCommandLineToSharedMemory({L"prog", L"-test"}, block.names()));
    const auto bytes = block.Bytes();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, *EncodeCommandLineBlock(u"prog -test"));
    struct stat info {};
    const int fd = shm_open(("/" + block.names().memory).c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const std::vector<std::wstring> cjk = {L"/opt/程序/KestoPCAssistant", L"名 字", L"x\\"};
    ASSERT_TRUE(WriteCommandLineToSharedMemory(cjk, block.names()));  // replaces the unread block
    EXPECT_EQ(ReadCommandLineFromSharedMemory(block.names()), cjk);
    EXPECT_FALSE(block.Bytes());
    EXPECT_TRUE(ReadCommandLineFromSharedMemory(block.names()).empty());  // nothing left to read
    EXPECT_FALSE(block.MutexExists());  // neither side leaves its mutex behind
}

// A later start writes the block the program it wakes reads: the one whose lock is in the same
// runtime folder, not the same user's program in another session.
TEST(SharedCommandLine, TheBlocksNamesAreThoseOfTheRuntimeFolder) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> before = saved ? std::optional<std::string>(saved) : std::nullopt;
    kesto::test::TempDir one("kesto-runtime"), other("kesto-runtime");
    const auto namesIn = [](const kesto::test::TempDir& folder) {
        setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
        return ProgramBlockNames();
    };
    const CommandLineBlockNames first = namesIn(one), again = namesIn(one), elsewhere = namesIn(other);
    if (before) setenv("XDG_RUNTIME_DIR", before->c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(first.memory, again.memory);
    EXPECT_EQ(first.mutex, again.mutex);
    EXPECT_NE(first.memory, elsewhere.memory);
    EXPECT_NE(first.mutex, elsewhere.mutex);
    EXPECT_EQ(first.memory.rfind("OneKeyInstallSharedMemory-" + std::to_string(geteuid()) + "-", 0), 0u);
}

TEST(SharedCommandLine, TheWriterWritesOnlyWhatFits) {
    test::PrivateBlock block;
    kesto::test::LogCapture log;
    EXPECT_FALSE(WriteCommandLineToSharedMemory({L"prog"}, block.names()));
    EXPECT_FALSE(block.Bytes());
    const std::wstring fill(kMaxCommandLineUnits - 2, L'a');  // "p " + fill: 1022 units
    EXPECT_FALSE(WriteCommandLineToSharedMemory({L"p", fill + L"a"}, block.names()));
    EXPECT_FALSE(block.Bytes());
    EXPECT_TRUE(log.Contains("the command line is too long to hand over (1023 UTF-16 units)!"));
    EXPECT_TRUE(WriteCommandLineToSharedMemory({L"p", fill}, block.names()));
    EXPECT_EQ(ReadCommandLineFromSharedMemory(block.names()), (std::vector<std::wstring>{L"p", fill}));
}

TEST(SharedCommandLine, ALengthPastTheBlockGivesNoArgumentsAndOneLogLine) {
    test::PrivateBlock block;
    block.Put(BlockClaiming(5000));
    kesto::test::LogCapture log;
    EXPECT_TRUE(ReadCommandLineFromSharedMemory(block.names()).empty());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].message, "the command line block is not valid!");
    EXPECT_FALSE(block.Bytes());  // a broken block of ours goes too
}

TEST(SharedCommandLine, ABlockOfAnotherUserIsNotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    test::PrivateBlock block;
    const pid_t pid = fork();
    if (pid == 0) {
        if (setuid(65534) != 0) _exit(2);
        _exit(WriteCommandLineToSharedMemory({L"prog", L"from=elsewhere"}, block.names()) ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    kesto::test::LogCapture log;
    EXPECT_TRUE(ReadCommandLineFromSharedMemory(block.names()).empty());
    EXPECT_TRUE(log.Contains("the command line block belongs to another user!"));
}

}  // namespace
}  // namespace kesto::shell
