// A scratch folder of the running test's own: ctest runs test cases as parallel processes, so
// files written by tests must never share a path. The folders go when the test process ends, unless
// a test failed: then they stay for a look at what it wrote.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test {

namespace detail {
struct ScratchFolders {
  std::vector<std::filesystem::path> made;
  ~ScratchFolders() {
    if (::testing::UnitTest::GetInstance()->Failed()) return;
    std::error_code ec;
    for (const auto& dir : made) std::filesystem::remove_all(dir, ec);
  }
};
inline ScratchFolders& scratch_folders() {
  static ScratchFolders folders;
  return folders;
}
}  // namespace detail

inline std::string scratch_dir() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "global";
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "city-tests" /
                                    (name + "." + std::to_string(::getpid()));
  std::error_code ec;
  if (std::filesystem::create_directories(dir, ec)) detail::scratch_folders().made.push_back(dir);
  return dir.string();
}

}  // namespace test
