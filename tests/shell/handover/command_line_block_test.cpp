/*
 * Checks how a command line is packed into a fixed-size block and sent to the first instance
 * behind the wake-up text. The first tests look at the block alone: its bytes, and the lengths the
 * decoder accepts or refuses. The later ones send argument lists through HandOverMessage and
 * HandedOverArguments and expect them back unchanged, or nothing plus one log line when the
 * message is malformed.
 */
#include "shell/app/command_line_block.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shell/app/shared_command_line.h"
#include "support/log_capture.h"

namespace kesto::shell {
namespace {

using Bytes = std::vector<unsigned char>;

// A block whose length field says `n`, of `size` bytes.
Bytes BlockClaiming(std::uint32_t n, std::size_t size = kCommandLineBlockSize) {
    Bytes block(size, 'a');
    // The length goes in lowest byte first: 1022 is 0x3FE and gives FE 03 00 00. A block shorter
    // than four bytes gets just the part that fits.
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

// A length is taken when it is at most 1022 and its text lies inside the block. Ten units need 4 +
// 2 * 10 = 24 bytes, so 23 fails and 24 passes; three bytes can't even hold the length field. For
// 0xFFFFFFFF the same sum in 32 bits would wrap round to 2, so a careless size check would let it
// through.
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

std::string WakeUpWith(const Bytes& block) {
    // Built from iterators, so zero bytes inside the block are kept instead of ending the string.
    return std::string(kSecondInstanceWakeUp) + std::string(block.begin(), block.end());
}

TEST(HandOverMessage, TheCommandLineTravelsBehindTheWakeUpAndComesBackWhole) {
    EXPECT_EQ(HandOverMessage({L"prog"}), std::string(kSecondInstanceWakeUp));
    EXPECT_EQ(HandOverMessage({}), std::string(kSecondInstanceWakeUp));
    const auto block = EncodeCommandLineBlock(u"prog -test");
    EXPECT_EQ(HandOverMessage({L"prog", L"-test"}), WakeUpWith(Bytes(block->begin(), block->end())));

    const std::vector<std::vector<std::wstring>> cases = {
        {L"/opt/程序/KestoPCAssistant", L"名 字", L"x\\"},
        {L"prog", L"say \"hi\"", L"", L"tab\there"},
        {L"prog", L"url=kestoinstall://eC95P3BhY2thZ2U9YS5i", L"from=webstore"},
    };
    for (const auto& arguments : cases) {
        const auto message = HandOverMessage(arguments);
        ASSERT_TRUE(message);
        EXPECT_EQ(HandedOverArguments(*message), arguments);
    }
    // A bare wake-up is valid and carries an empty list, which differs from the missing value a
    // broken message gives.
    EXPECT_EQ(HandedOverArguments(kSecondInstanceWakeUp), std::vector<std::wstring>{});
}

TEST(HandOverMessage, OnlyWhatFitsTheBlockIsHandedOver) {
    kesto::test::LogCapture log;
    const std::wstring fill(kMaxCommandLineUnits - 2, L'a');  // "p " + fill: 1022 units
    // One more character makes 1023 units, one over the limit, and nothing is sent rather than a
    // shortened line.
    EXPECT_FALSE(HandOverMessage({L"p", fill + L"a"}));
    EXPECT_TRUE(log.Contains("the command line is too long to hand over (1023 UTF-16 units)!"));
    const auto message = HandOverMessage({L"p", fill});
    ASSERT_TRUE(message);
    EXPECT_EQ(HandedOverArguments(*message), (std::vector<std::wstring>{L"p", fill}));
}

// The broken messages are too short, have a stray byte behind the wake-up, a changed beginning, a
// length over the limit, or a block one byte short or long.
TEST(HandOverMessage, AMessageThatIsNoWakeUpOrHasABrokenBlockGivesNothingAndOneLogLine) {
    const std::string wakeUp = kSecondInstanceWakeUp;
    const std::string cases[] = {
        "",
        "1813",
        wakeUp + "x",
        "18133" + WakeUpWith(BlockClaiming(3)).substr(5),
        WakeUpWith(BlockClaiming(5000)),
        WakeUpWith(BlockClaiming(3, kCommandLineBlockSize - 1)),
        WakeUpWith(BlockClaiming(3, kCommandLineBlockSize + 1)),
    };
    for (const auto& message : cases) {
        // A fresh capture for each message, so the count of one line belongs to that message
        // alone.
        kesto::test::LogCapture log;
        EXPECT_FALSE(HandedOverArguments(message)) << message.size();
        ASSERT_EQ(log.Lines().size(), 1u);
        EXPECT_EQ(log.Lines()[0].message, "the command line block is not valid!");
    }
    // The same three-unit block at its proper size is accepted, which shows that the size made the
    // cases above fail. Two filler bytes 'a' (0x61) make one unit 0x6161.
    EXPECT_EQ(HandedOverArguments(WakeUpWith(BlockClaiming(3))), (std::vector<std::wstring>{std::wstring(3, L'\x6161')}));
}

}  // namespace
}  // namespace kesto::shell
