#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "platform/resources.h"

namespace fs = boost::filesystem;

TEST(Resources, MissingResourceNamesThePlaceBesideTheBinary) {
  const std::string path = platform::ResourcePath("no-such-resource.bin");
  EXPECT_EQ(fs::path(path), fs::path(platform::ExecutableDirectory()) / "resources" / "no-such-resource.bin");
  EXPECT_FALSE(fs::exists(path));
}

TEST(Resources, ExecutableDirectoryHoldsTheRunningBinary) {
  const fs::path dir = platform::ExecutableDirectory();
  EXPECT_TRUE(dir.is_absolute());
  EXPECT_TRUE(fs::is_directory(dir));
}

// The build writes the template into its resource folder before the tests run;
// a runner in the build tree must find it there without being told.
TEST(Resources, BuildTreeTemplateIsFound) {
  const std::string path = platform::ResourcePath("Template.bin");
  ASSERT_TRUE(fs::is_regular_file(path)) << path;
  EXPECT_GT(fs::file_size(path), 0x4400u);
}
