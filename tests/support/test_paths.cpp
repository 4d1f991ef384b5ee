#include "tests/support/test_paths.h"

#include <algorithm>

#include <boost/filesystem.hpp>

namespace test_support {

// ctest runs each test in a process of its own and many at once: a folder per
// test keeps tests that share a name (a fixture's SetUp, say) from emptying
// each other's files.
static std::string CurrentTestFolderName() {
  const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "outside-test";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

std::string OutputDir(const std::string& name) {
  // The test's folder goes above the last part of the name, so that the leaf
  // keeps the name a test may rely on (a mailbox named after its folder, say).
  const boost::filesystem::path relative(name);
  boost::filesystem::path dir = boost::filesystem::path(TEST_OUTPUT_DIR) /
                                relative.parent_path() / CurrentTestFolderName() /
                                relative.filename();
  boost::filesystem::remove_all(dir);
  boost::filesystem::create_directories(dir);
  return dir.string();
}

std::string SharedPath(const std::string& relative) {
  boost::filesystem::path path = boost::filesystem::path(SHARED_DIR) / relative;
  if (!boost::filesystem::exists(path)) return std::string();
  return path.string();
}

}  // namespace test_support
