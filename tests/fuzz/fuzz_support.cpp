// What every target shares: a quiet log (the parsers log every refusal, which would slow the
// fuzzer to a crawl) and the way a harness reports a broken property.

#include <log4cpp/Priority.hh>

#include <cstdio>
#include <cstdlib>

#include "foundation/log.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kesto::Log().setPriority(log4cpp::Priority::FATAL);
    return 0;
}

namespace kesto::fuzz {

void Finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

}  // namespace kesto::fuzz
