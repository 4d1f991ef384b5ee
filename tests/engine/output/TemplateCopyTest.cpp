#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/output/PSTAssetStore.h"
#include "engine/output/TemplateCopy.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/private_tmpfs.h"
#include "tests/support/test_paths.h"

// The template copy on the same file system, on another one (a private
// tmpfs), as the hooks make it fail, and when the disk fills up: the copy is
// whole or there is none, and the error says why.

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// Disarms the hooks whatever the test's outcome.
struct FaultsArmed {
  explicit FaultsArmed(const TemplateCopyFaults& faults) { SetTemplateCopyFaults(faults); }
  ~FaultsArmed() { SetTemplateCopyFaults(TemplateCopyFaults()); }
};

// The error text of a failed copy; empty when it succeeded.
std::string CopyError(const std::string& from, const std::string& to) {
  try {
    CopyTemplateFile(from, to);
  } catch (const fs::filesystem_error& e) {
    return e.what();
  }
  return std::string();
}

TEST(TemplateCopy, WholeCopyOrNoneAndTheCauseSaid) {
  struct Case {
    const char* label;
    TemplateCopyFaults faults;
    const char* error;  // nullptr: the copy succeeds
  };
  const Case cases[] = {
      {"the kernel's copy", {}, nullptr},
      {"another file system", {EXDEV, 0, 0}, nullptr},
      {"no such system call", {ENOSYS, 0, 0}, nullptr},
      {"not offered by the file system", {EOPNOTSUPP, 0, 0}, nullptr},
      {"refused by the file system", {EINVAL, 0, 0}, nullptr},
      {"disk full halfway", {EXDEV, ENOSPC, 65536}, "No space left on device"},
      {"disk full at once", {EXDEV, ENOSPC, 0}, "No space left on device"},
      {"a read error in the kernel's copy", {EIO, 0, 0}, "Input/output error"},
  };
  const std::string source = UnicodeTemplate();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path dir(test_support::OutputDir(std::string("engine/output/template_copy/") + c.label));
    const std::string target = (dir / "Apple Mail Export.pst").string();
    const FaultsArmed armed(c.faults);
    const std::string error = CopyError(source, target);
    if (c.error == nullptr) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(Names(dir), std::vector<std::string>{"Apple Mail Export.pst"}) << "only the copy, no temporary file";
      EXPECT_TRUE(Bytes(target) == Bytes(source));
      EXPECT_NE(fs::status(target).permissions() & fs::owner_write, 0);
    } else {
      EXPECT_NE(error.find("boost::filesystem::copy"), std::string::npos) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(error.find(target), std::string::npos) << error;
      EXPECT_EQ(Names(dir), std::vector<std::string>()) << "nothing half-copied is left";
    }
  }
}

TEST(TemplateCopy, NeverReplacesAFile) {
  const fs::path dir(test_support::OutputDir("engine/output/template_copy_existing"));
  const std::string target = (dir / "taken.pst").string();
  std::ofstream(target) << "keep me";
  const std::string error = CopyError(UnicodeTemplate(), target);
  EXPECT_NE(error.find("File exists"), std::string::npos) << error;
  EXPECT_EQ(Bytes(target), "keep me");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"taken.pst"});
  fs::remove(target);  // not a PST: keep it from the checker's sweep of test-output
}

// A real second file system: the output store is made there and opens; on
// one too small for the template nothing is left behind.
TEST(TemplateCopy, OntoAnotherFileSystem) {
  const fs::path dir(test_support::OutputDir("engine/output/template_copy_tmpfs"));
  const std::string source = UnicodeTemplate();
  const bool mounted = test_support::RunWithPrivateTmpfs((dir / "disk").string(), 8u << 20, [&] {
    const std::string path = (dir / "disk" / "out.pst").string();
    const auto store = boost::make_shared<PSTAssetStore>(path, L"out.pst", 0, source);
    ASSERT_EQ(store->Load({}, {}, {}, true, false), 0);
    store->Close({}, {});
    EXPECT_EQ(ReadPstTree(path).storeName, L"out.pst");
  });
  if (!mounted) GTEST_SKIP() << "this process cannot mount a tmpfs; the hooks above stand in for it";
  test_support::RunWithPrivateTmpfs((dir / "small").string(), 64u << 10, [&] {
    const std::string error = CopyError(source, (dir / "small" / "out.pst").string());
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(Names(dir / "small"), std::vector<std::string>());
  });
}

}  // namespace
