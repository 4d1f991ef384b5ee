/*
 * Forks a child that mounts the tmpfs and runs the caller's function, and learns the outcome from
 * the exit code alone: 77 for no mount, 1 for failed checks, 0 for success. Variables the function
 * changes in the child keep their old values in the parent.
 */
#include "tests/support/private_tmpfs.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include <boost/filesystem/operations.hpp>
#include <gtest/gtest.h>

namespace test_support {
namespace {

const int kCannotMount = 77;

}  // namespace

bool RunWithPrivateTmpfs(const std::string& mountPoint, unsigned long long bytes,
                         const std::function<void()>& body) {
  boost::filesystem::create_directories(mountPoint);
  // Text still buffered at the fork would be copied into the child and printed twice.
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed";
    return true;
  }
  if (child == 0) {
    // Private propagation first, so that the mount never reaches the parent's
    // namespace even where "/" is a shared mount.
    const std::string options = "size=" + std::to_string(bytes);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
      ::_exit(kCannotMount);
    // An exception must not leave the child's branch, or the child would go on running the
    // caller's test code.
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "exception: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "exception";
    }
    // _exit does not flush stdio, so failure messages could be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount) return false;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the part run on the tmpfs failed (see above)";
  return true;
}

}  // namespace test_support
