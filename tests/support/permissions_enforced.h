#pragma once

// Runs part of a test with the file-permission bits binding, also when the
// tests run as root (as CI does), so that a refused open or listing is
// really refused by the kernel.

#include <functional>
#include <string>
#include <thread>

#include <unistd.h>
#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace test_support {

// Runs `body` on a thread of its own on which the permission bits of files
// and directories bind: as root, that thread drops CAP_DAC_OVERRIDE and
// CAP_DAC_READ_SEARCH from its effective capabilities (Linux keeps them per
// thread, so the rest of the process keeps its own). Answers false, with the
// reason in `why`, when that cannot be done; `body` has not run then.
inline bool RunWithPermissionsEnforced(const std::function<void()>& body, std::string& why) {
  bool ran = false;
  std::thread worker([&] {
    if (::geteuid() != 0) {
      body();
      ran = true;
      return;
    }
#ifdef __linux__
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) {
      why = "running as root, and the thread's capabilities cannot be read";
      return;
    }
    data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
    data[CAP_TO_INDEX(CAP_DAC_READ_SEARCH)].effective &= ~CAP_TO_MASK(CAP_DAC_READ_SEARCH);
    if (::syscall(SYS_capset, &header, data) != 0) {
      why = "running as root, and the thread cannot drop its file-permission overrides";
      return;
    }
    body();
    ran = true;
#else
    why = "running as root on a system where a thread cannot drop its file-permission overrides";
#endif
  });
  worker.join();
  return ran;
}

}  // namespace test_support
