// Every test program ends the UI kit as its tests end: gtest tears its environments down inside
// RUN_ALL_TESTS, before main returns, so that no worker of the kit (the outside-picture worker)
// is still running while exit destroys static objects. The test program's own source refers to
// kKitEndsWithTheTests (cmake/kesto_test_environment.cpp), which links this in.

#include <gtest/gtest.h>

#include "platform/ui/ui_manager.h"

namespace kesto::test {
namespace {

class KitEnd : public ::testing::Environment {
public:
    void TearDown() override { DuiLib::CPaintManagerUI::Term(); }
};

}  // namespace

extern const bool kKitEndsWithTheTests;
const bool kKitEndsWithTheTests = (::testing::AddGlobalTestEnvironment(new KitEnd()), true);

}  // namespace kesto::test
