#include "engine/sources/MboxAppendFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TobrinxMIMEEngineCommon {
namespace {

const mode_t kNewFileMode = 0666;  // less the process's umask

// Writes all `size` bytes at the file's end; false on any failure.
bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// True when the file is empty or its last byte ends a line.
bool EndsWithLineEnd(int fd, off_t size) {
  if (size == 0) return true;
  char last = 0;
  return ::pread(fd, &last, 1, size - 1) == 1 && (last == '\n' || last == '\r');
}

}  // namespace

MboxAppendFile::~MboxAppendFile() { Close(); }

bool MboxAppendFile::Open(const std::string& path) {
  Close();
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

bool MboxAppendFile::Append(const std::string& entry) {
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return false;
  const off_t before = st.st_size;
  const bool written = (EndsWithLineEnd(fd_, before) || WriteAll(fd_, "\n", 1)) &&
                       WriteAll(fd_, entry.data(), entry.size());
  if (written) return true;
  // Leave no part of the entry behind for the next one to be glued to.
  while (::ftruncate(fd_, before) != 0 && errno == EINTR) {
  }
  return false;
}

bool MboxAppendFile::Close() {
  if (fd_ < 0) return true;
  const bool synced = ::fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return synced && closed;
}

}  // namespace TobrinxMIMEEngineCommon
