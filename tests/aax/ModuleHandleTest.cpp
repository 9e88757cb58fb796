// The module handle that the load-time entry stores: in a program, the program's own handle.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "WinModule.h"

namespace {

TEST(ModuleHandle, IsStoredBeforeMainRuns) {
  void* program = dlopen(nullptr, RTLD_NOW);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(gHINSTANCE, program);
  dlclose(program);
  EXPECT_EQ(std::filesystem::path(GetModuleFileName()), std::filesystem::read_symlink("/proc/self/exe"));
}

} // namespace
