#include "pst/ndb/file.h"

#include "pst/ndb/file_error.h"

#include <cerrno>
#include <stdexcept>

#include <sys/types.h>
#include <unistd.h>

namespace pstlib {

namespace {

// Fault injection state; touched only under the global mutex, like every write.
unsigned long long writes_done = 0;
unsigned long long write_to_fail = 0;  // absolute write number, 0 = none
int write_to_fail_errno = 0;           // the errno it fails with

void seek(std::FILE* stream, unsigned long long offset, const std::string& path) {
  if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0)
    throw file_error<std::out_of_range>("fseek failed", errno, path);
}

}  // namespace

file::file(const std::string& path) : m_path(path), m_stream(std::fopen(path.c_str(), "r+b")) {
  if (!m_stream) throw file_error<std::runtime_error>("fopen failed", errno, path);
  // Unbuffered: a buffered update stream reads the surrounding 4 KB before
  // every write after a seek, which doubles the I/O of writing blocks. Every
  // caller reads and writes whole pages and blocks, so nothing is lost.
  std::setvbuf(m_stream, nullptr, _IONBF, 0);
}

file::~file() {
  std::fflush(m_stream);
  std::fclose(m_stream);
}

std::size_t file::read(std::vector<unsigned char>& buffer, unsigned long long offset) {
  if (buffer.empty()) return 0;
  seek(m_stream, offset, m_path);
  std::size_t got = std::fread(buffer.data(), 1, buffer.size(), m_stream);
  if (got != buffer.size()) {
    const int error = std::ferror(m_stream) ? errno : 0;
    std::clearerr(m_stream);
    throw file_error<std::out_of_range>("fread failed", error, m_path);
  }
  return got;
}

std::size_t file::write(const std::vector<unsigned char>& buffer, unsigned long long offset) {
  ++writes_done;
  if (write_to_fail != 0 && writes_done == write_to_fail) {
    write_to_fail = 0;
    throw file_error<std::out_of_range>("fwrite failed", write_to_fail_errno, m_path);
  }
  seek(m_stream, offset, m_path);
  std::size_t put = std::fwrite(buffer.data(), 1, buffer.size(), m_stream);
  if (put != buffer.size()) {
    const int error = errno;
    std::clearerr(m_stream);
    throw file_error<std::out_of_range>("fwrite failed", error, m_path);
  }
  return put;
}

void file::sync() {
  if (std::fflush(m_stream) != 0) throw file_error<std::runtime_error>("fflush failed", errno, m_path);
  if (::fsync(fileno(m_stream)) != 0) throw file_error<std::runtime_error>("fsync failed", errno, m_path);
}

void file::fail_nth_write(unsigned long long n) { write_to_fail = n == 0 ? 0 : writes_done + n; }

void file::set_injected_write_errno(int error_number) { write_to_fail_errno = error_number; }

unsigned long long file::write_count() { return writes_done; }

}  // namespace pstlib
