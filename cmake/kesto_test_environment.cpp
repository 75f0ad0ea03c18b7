// Included by the source kesto_add_gtest writes for each test program, which defines
// KESTO_TEST_ENVIRONMENT (one "NAME=value" per line): sets those variables before main() runs.
#include <cstdlib>
#include <string>

namespace {

struct TestEnvironment {
    TestEnvironment() {
        const std::string all = KESTO_TEST_ENVIRONMENT;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find('\n', start);
            if (end == std::string::npos) end = all.size();
            std::string entry = all.substr(start, end - start);
            std::size_t eq = entry.find('=');
            if (eq != std::string::npos && eq > 0)
                setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
            start = end + 1;
        }
    }
};

const TestEnvironment kTestEnvironment;

}  // namespace
