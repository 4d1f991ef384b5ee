#include <clocale>
#include <cstdlib>
#include <fstream>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "tests/support/test_paths.h"

// The runner's main installs the UTF-8 conversion; it must hold even when the
// process runs in the C locale, as CI and many services do.
TEST(Utf8Paths, NonAsciiNamesUnderCLocale) {
  setenv("LC_ALL", "C", 1);
  std::setlocale(LC_ALL, "C");
  namespace fs = boost::filesystem;
  const fs::path dir = test_support::OutputDir("platform/utf8_paths");
  const std::string name = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xA7.txt";  // "café € 📧.txt"
  const fs::path file = dir / name;
  std::ofstream(file.string()) << "x";

  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(file.filename().string(), name);
  EXPECT_EQ(file.filename().wstring(), std::wstring(L"caf\u00E9 \u20AC \U0001F4E7.txt"));
  bool found = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir))
    found = found || entry.path().filename().string() == name;
  EXPECT_TRUE(found);
  EXPECT_EQ(fs::path(L"caf\u00E9").string(), "caf\xC3\xA9");
}
