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
bool fail_torn = false;

const std::size_t sector_size = 512;
// What a batch holds at most before it issues: large enough that a commit of
// small blocks is issued in a few long writes, small enough not to matter
// beside the blocks a commit keeps in memory anyway.
const std::size_t default_batch_limit = 16 << 20;
std::size_t batch_limit = default_batch_limit;

void seek(std::FILE* stream, unsigned long long offset, const std::string& path) {
  if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0)
    throw file_error<std::out_of_range>("fseek failed", errno, path);
}

void put(std::FILE* stream, const unsigned char* bytes, std::size_t size, unsigned long long offset,
         const std::string& path) {
  seek(stream, offset, path);
  if (std::fwrite(bytes, 1, size, stream) != size) {
    const int error = errno;
    std::clearerr(stream);
    throw file_error<std::out_of_range>("fwrite failed", error, path);
  }
}

}  // namespace

file::file(const std::string& path) : m_path(path), m_stream(std::fopen(path.c_str(), "r+b")), m_in_batch(false) {
  if (!m_stream) throw file_error<std::runtime_error>("fopen failed", errno, path);
  // Unbuffered: a buffered update stream reads the surrounding 4 KB before
  // every write after a seek, which doubles the I/O of writing blocks.
  std::setvbuf(m_stream, nullptr, _IONBF, 0);
}

file::~file() {
  std::fflush(m_stream);
  std::fclose(m_stream);
}

std::size_t file::read(std::vector<unsigned char>& buffer, unsigned long long offset) {
  if (buffer.empty()) return 0;
  if (m_held.overlaps(offset, buffer.size())) issue_held();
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
  if (!m_in_batch) {
    write_now(buffer.data(), buffer.size(), offset);
    return buffer.size();
  }
  if (m_held.overlaps(offset, buffer.size())) issue_held();
  m_held.hold(buffer, offset);
  if (m_held.held_bytes() >= batch_limit) issue_held();
  return buffer.size();
}

std::size_t file::write_in_order(const std::vector<unsigned char>& buffer, unsigned long long offset) {
  issue_held();
  write_now(buffer.data(), buffer.size(), offset);
  return buffer.size();
}

void file::write_now(const unsigned char* bytes, std::size_t size, unsigned long long offset) {
  if (size == 0) return;
  ++writes_done;
  if (write_to_fail != 0 && writes_done == write_to_fail) {
    write_to_fail = 0;
    const std::size_t torn_part = size / 2 / sector_size * sector_size;
    if (fail_torn && torn_part != 0) put(m_stream, bytes, torn_part, offset, m_path);
    throw file_error<std::out_of_range>("fwrite failed", write_to_fail_errno, m_path);
  }
  put(m_stream, bytes, size, offset, m_path);
}

void file::issue_held() {
  if (m_held.empty()) return;
  m_held.issue([this](const unsigned char* bytes, std::size_t size, unsigned long long offset) {
    write_now(bytes, size, offset);
  });
}

void file::begin_batch() { m_in_batch = true; }

void file::end_batch() {
  m_in_batch = false;
  issue_held();
}

void file::abandon_batch() {
  m_in_batch = false;
  m_held.clear();
}

void file::sync() {
  issue_held();
  if (std::fflush(m_stream) != 0) throw file_error<std::runtime_error>("fflush failed", errno, m_path);
  if (::fsync(fileno(m_stream)) != 0) throw file_error<std::runtime_error>("fsync failed", errno, m_path);
}

void file::fail_nth_write(unsigned long long n, bool torn) {
  write_to_fail = n == 0 ? 0 : writes_done + n;
  fail_torn = torn;
}

void file::set_injected_write_errno(int error_number) { write_to_fail_errno = error_number; }

unsigned long long file::write_count() { return writes_done; }

void file::set_batch_limit(std::size_t bytes) { batch_limit = bytes == 0 ? default_batch_limit : bytes; }

}  // namespace pstlib
