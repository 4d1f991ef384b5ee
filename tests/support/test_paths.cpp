#include "tests/support/test_paths.h"

#include <boost/filesystem.hpp>

namespace test_support {

std::string OutputDir(const std::string& name) {
  boost::filesystem::path dir = boost::filesystem::path(TEST_OUTPUT_DIR) / name;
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
