#include "engine/output/TemplateCopy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

namespace TobrinxMIMEEngineCommon {
namespace {

namespace fs = boost::filesystem;

const char kOperation[] = "boost::filesystem::copy";
const std::size_t kCopyChunk = 1u << 20;

TemplateCopyFaults faults;

// Closes a descriptor it owns.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now; false (errno set) when the close reports an error.
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

class Copy {
 public:
  Copy(const std::string& from, const std::string& to) : from_(from), to_(to) {}

  ~Copy() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  void Run() {
    Descriptor in(::open(from_.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) Fail(errno);
    struct stat status;
    if (::fstat(in.get(), &status) != 0) Fail(errno);
    if (!S_ISREG(status.st_mode)) Fail(S_ISDIR(status.st_mode) ? EISDIR : EINVAL);
    if (Exists(to_)) Fail(EEXIST);

    const fs::path target(to_);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string name = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    Descriptor out(::mkostemp(&name[0], O_CLOEXEC));
    if (out.get() < 0) Fail(errno);
    temporary_ = name;

    CopyBytes(in.get(), out.get(), static_cast<unsigned long long>(status.st_size));
    if (::fchmod(out.get(), (status.st_mode & 07777) | S_IWUSR) != 0) Fail(errno);
    // Some file systems (NFS among them) report a full disk only here.
    if (!out.Close()) Fail(errno);
    PlaceWithoutReplacing();
    temporary_.clear();
  }

 private:
  [[noreturn]] void Fail(int error) const {
    throw fs::filesystem_error(kOperation, fs::path(from_), fs::path(to_),
                               boost::system::error_code(error, boost::system::system_category()));
  }

  static bool Exists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
  }

  // The kernel's copy, which also clones on file systems that can; across
  // file systems, or where it is not offered or stops short of `size`, plain
  // reads and writes from where it stopped.
  void CopyBytes(int in, int out, unsigned long long size) {
    for (;;) {
      const ssize_t copied =
          faults.fastCopyError != 0 ? (errno = faults.fastCopyError, -1)
                                    : ::copy_file_range(in, nullptr, out, nullptr, kCopyChunk, 0);
      if (copied == 0) {
        if (written_ >= size) return;
        break;
      }
      if (copied > 0) {
        written_ += static_cast<unsigned long long>(copied);
        continue;
      }
      if (errno == EINTR) continue;
      if (written_ == 0 && (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL)) break;
      Fail(errno);
    }
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
      const ssize_t got = ::read(in, buffer.data(), buffer.size());
      if (got == 0) return;
      if (got < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      WriteAll(out, buffer.data(), static_cast<std::size_t>(got));
    }
  }

  void WriteAll(int out, const char* data, std::size_t size) {
    while (size > 0) {
      std::size_t chunk = size;
      if (faults.writeError != 0) {
        if (written_ >= faults.writeErrorAt) Fail(faults.writeError);
        if (faults.writeErrorAt - written_ < chunk) chunk = static_cast<std::size_t>(faults.writeErrorAt - written_);
      }
      const ssize_t put = ::write(out, data, chunk);
      if (put < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
      }
      written_ += static_cast<unsigned long long>(put);
      data += put;
      size -= static_cast<std::size_t>(put);
    }
  }

  // Gives the temporary file its name unless that name is taken meanwhile:
  // an exclusive rename, else a hard link (file systems without the first),
  // else a plain rename after a look (file systems with neither, such as
  // some network and FUSE file systems).
  void PlaceWithoutReplacing() {
    if (::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, to_.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) Fail(errno);
    if (::link(temporary_.c_str(), to_.c_str()) == 0) {
      ::unlink(temporary_.c_str());
      return;
    }
    if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) Fail(errno);
    if (Exists(to_)) Fail(EEXIST);
    if (::rename(temporary_.c_str(), to_.c_str()) != 0) Fail(errno);
  }

  const std::string from_;
  const std::string to_;
  std::string temporary_;           // removed on failure
  unsigned long long written_ = 0;  // bytes in the temporary file
};

}  // namespace

void CopyTemplateFile(const std::string& from, const std::string& to) { Copy(from, to).Run(); }

void SetTemplateCopyFaults(const TemplateCopyFaults& newFaults) { faults = newFaults; }

}  // namespace TobrinxMIMEEngineCommon
