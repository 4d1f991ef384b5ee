/*
 * Checks the wide text that FailureReason makes from a std::exception_ptr. A table pairs stored
 * failures with the expected text, from file errors with and without an errno to values that give
 * no text at all. A second test throws a file error directly and catches it by its standard base
 * class.
 */
#include <cerrno>
#include <stdexcept>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

#include "engine/model/FailureReason.h"
#include "pst/ndb/file_error.h"

using namespace TobrinxMIMEEngineCommon;

namespace {

// E is deduced as the full type of the argument, so the stored exception keeps its errno and path
// instead of being cut down to a base class. It also takes values that are no exception, such as
// the 42 below.
template <typename E>
std::exception_ptr Raised(const E& e) {
  return std::make_exception_ptr(e);
}

}  // namespace

// The reason names the system's error and the file where there are any, and
// otherwise repeats what the exception says.
TEST(FailureReason, NamesTheCauseAndTheFile) {
  const boost::filesystem::filesystem_error copy(
      "boost::filesystem::copy", "/res/Template.bin", "/out/x.pst",
      boost::system::error_code(EXDEV, boost::system::system_category()));
  const struct {
    const char* label;
    std::exception_ptr failure;
    std::wstring reason;
  } cases[] = {
      {"full disk while writing the PST",
       Raised(pstlib::file_error<std::out_of_range>("fwrite failed", ENOSPC, "/out/Apple Mail Export.pst")),
       L"No space left on device: \"/out/Apple Mail Export.pst\" (fwrite failed)"},
      {"a read past the end, without errno",
       Raised(pstlib::file_error<std::out_of_range>("fread failed", 0, "/out/x.pst")),
       L"\"/out/x.pst\" (fread failed)"},
      {"a flush that fails", Raised(pstlib::file_error<std::runtime_error>("fsync failed", EIO, "/o\u00e9.pst")),
       L"Input/output error: \"/o\u00e9.pst\" (fsync failed)"},
      {"a Boost.Filesystem error", Raised(copy), L"boost::filesystem::copy: Invalid cross-device link: "
                                                 L"\"/res/Template.bin\", \"/out/x.pst\""},
      {"any other exception", Raised(std::runtime_error("provider failure")), L"provider failure"},
      {"not a std::exception", Raised(42), L""},
      {"nothing", std::exception_ptr(), L""},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureReason(c.failure), c.reason) << c.label;
}

// A file error still is what its callers catch.
TEST(FailureReason, FileErrorsKeepTheirTypeAndText) {
  // what() gives just the operation's text; the system error and the path appear only in what
  // FailureReason builds.
  try {
    throw pstlib::file_error<std::out_of_range>("fwrite failed", ENOSPC, "/x");
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "fwrite failed");
  }
}
