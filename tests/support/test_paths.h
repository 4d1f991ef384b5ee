#pragma once

#include <string>

#include <gtest/gtest.h>

namespace test_support {

// A fresh folder for one test's files under the build tree's test-output/
// (emptied at the start of each ctest run, kept afterwards for outside tools).
// The name should say what it holds, e.g. "ndb/commit_model"; the folder is
// test-output/ndb/<Suite.Test>/commit_model, so tests running at the same time
// never share one.
std::string OutputDir(const std::string& name);

// The path of something in the shared corpora and tools, e.g.
// "corpora/pst/outlook-empty.pst"; empty when the shared folder is absent.
std::string SharedPath(const std::string& relative);

}  // namespace test_support

// Skips the current test, saying why, when the shared corpora are not beside
// the checkout. Sets `var` to the full path otherwise.
#define REQUIRE_SHARED(var, relative)                                            \
  const std::string var = ::test_support::SharedPath(relative);                 \
  if (var.empty()) GTEST_SKIP() << "shared corpora absent: " << (relative)
