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
