/*
 * Pins down how a device serial is turned into one path component: plain characters stay, other
 * bytes become %XX. The tests check exact outputs, then that different names never collide, then
 * that joining a result to a folder goes exactly one level down.
 */
#include "platform/os/safe_name.h"

#include <gtest/gtest.h>

#include <set>

#include "support/temp_dirs.h"

namespace kesto::platform {
namespace {

TEST(SafePathComponent, KeepsPlainSerialsAndEncodesEverythingElse) {
    // An empty name gives a lone "%", which no other input can produce because a real percent sign
    // becomes "%25".
    const std::pair<std::string, std::string> cases[] = {
        {"0123456789ABCDEF", "0123456789ABCDEF"},
        {"emulator-5554", "emulator-5554"},
        {"a_b.c", "a_b.c"},
        {"192.168.1.5:5555", "192.168.1.5%3A5555"},
        {"../x", "..%2Fx"},
        {"a/b\\c", "a%2Fb%5Cc"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"", "%"},
        {"100%", "100%25"},
        {"?", "%3F"},
        {" x", "%20x"},
        {std::string("a\0b", 3), "a%00b"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(SafePathComponent(in), out) << in;
    EXPECT_EQ(SafePathComponent(std::wstring(L"\u4e2d/..")), L"%E4%B8%AD%2F..");
}

TEST(SafePathComponent, DistinctNamesStayDistinct) {
    // Raw names sit beside look-alikes of their encodings: "a:b" gives "a%3Ab", so the literal
    // "a%3Ab" must give something else.
    const std::string names[] = {"", "%", ".", "..", "%2E", "a:b", "a%3Ab", "a/b", "a%2Fb", "_", "-"};
    std::set<std::string> results;
    for (const auto& name : names) results.insert(SafePathComponent(name));
    EXPECT_EQ(results.size(), std::size(names));
}

TEST(SafePathComponent, ACraftedSerialCannotLeaveItsFolder) {
    test::TempDir dir;
    const auto base = dir / "P2";
    for (const std::string serial : {"../x", "..", ".", "/etc", "a/../../b", "", "..\\.."}) {
        const std::string component = SafePathComponent(serial);
        // Normalising folds any ".." left in the component, which would change the parent.
        const auto joined = (base / component).lexically_normal();
        EXPECT_EQ(joined.parent_path(), base) << serial;
        EXPECT_EQ(std::filesystem::path(component).filename().string(), component) << serial;
    }
}

}  // namespace
}  // namespace kesto::platform
