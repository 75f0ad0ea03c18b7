// Included by the source kesto_add_gtest writes for each test program, which defines
// KESTO_TEST_ENVIRONMENT (one "NAME=value" per line): sets those variables before main() runs.
// It also links in the test support's end of the UI kit (tests/support/kit_end_environment.cpp).
// C headers only: one of these is compiled for every test program.
#include <stdlib.h>
#include <string.h>

namespace kesto::test {
extern const bool kKitEndsWithTheTests;
}  // namespace kesto::test

namespace {

struct TestEnvironment {
    TestEnvironment() {
        const char* at = KESTO_TEST_ENVIRONMENT;
        while (*at) {
            const char* end = strchr(at, '\n');
            const size_t length = end ? static_cast<size_t>(end - at) : strlen(at);
            char* entry = strndup(at, length);
            char* eq = entry ? strchr(entry, '=') : nullptr;
            if (eq && eq != entry) {
                *eq = '\0';
                setenv(entry, eq + 1, 1);
            }
            free(entry);
            at += length;
            if (*at == '\n') ++at;
        }
    }
};

const TestEnvironment kTestEnvironment;
[[gnu::used]] const bool* const kKitEnd = &kesto::test::kKitEndsWithTheTests;

}  // namespace
