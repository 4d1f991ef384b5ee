#include "pst/ndb/file.h"

#include "pst/ndb/file_error.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <utility>

#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace pstlib {

namespace {

// Fault injection state; touched under the global mutex, like every write, or
// by a file's write-behind thread while the one thread that holds that mutex
// waits for it (or does no write).
unsigned long long writes_done = 0;
unsigned long long write_to_fail = 0;  // absolute write number, 0 = none
int write_to_fail_errno = 0;           // the errno it fails with
bool fail_torn = false;

const std::size_t sector_size = 512;
// What a batch holds at most before it issues: large enough that a commit of
// small blocks is issued in a few long writes, small enough not to matter
// beside the blocks a commit keeps in memory anyway.
// One buffer is held while the one before it is written (write_behind.h).
const std::size_t default_batch_limit = 8 << 20;
std::size_t batch_limit = default_batch_limit;

void seek(std::FILE* stream, unsigned long long offset, const std::string& path) {
  if (fseeko(stream, static_cast<off_t>(offset), SEEK_SET) != 0)
    throw file_error<std::out_of_range>("fseek failed", errno, path);
}

// Writes the first size bytes of the parts from offset, however many calls
// that takes (a call writes at most IOV_MAX parts, and may write fewer bytes).
void put(int descriptor, const iovec* parts, std::size_t count, std::size_t size, unsigned long long offset,
         const std::string& path) {
  std::vector<iovec> rest;
  for (std::size_t i = 0, kept = 0; i < count && kept < size; kept += rest.back().iov_len, ++i)
    rest.push_back(iovec{parts[i].iov_base, std::min(parts[i].iov_len, size - kept)});
  std::size_t first = 0;
  while (size != 0) {
    const int batch = static_cast<int>(std::min<std::size_t>(rest.size() - first, IOV_MAX));
    const ssize_t done = ::pwritev(descriptor, &rest[first], batch, static_cast<off_t>(offset));
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) throw file_error<std::out_of_range>("fwrite failed", done < 0 ? errno : 0, path);
    std::size_t left = static_cast<std::size_t>(done);
    size -= left;
    offset += left;
    while (left != 0 && left >= rest[first].iov_len) left -= rest[first++].iov_len;
    if (left != 0) {
      rest[first].iov_base = static_cast<unsigned char*>(rest[first].iov_base) + left;
      rest[first].iov_len -= left;
    }
  }
}

}  // namespace

file::file(const std::string& path)
    : m_path(path),
      m_stream(std::fopen(path.c_str(), "r+b")),
      m_in_batch(false),
      m_behind([this](write_buffer& held) { issue_now(held); }) {
  if (!m_stream) throw file_error<std::runtime_error>("fopen failed", errno, path);
  // Unbuffered: a buffered update stream reads the surrounding 4 KB before
  // every write after a seek, which doubles the I/O of writing blocks.
  std::setvbuf(m_stream, nullptr, _IONBF, 0);
}

file::~file() {
  m_behind.wait_quietly();
  std::fflush(m_stream);
  std::fclose(m_stream);
}

std::size_t file::read(std::vector<unsigned char>& buffer, unsigned long long offset) {
  if (buffer.empty()) return 0;
  if (m_held.overlaps(offset, buffer.size())) issue_held();
  if (m_behind.may_overlap(offset, buffer.size())) m_behind.wait();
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
  return write(std::vector<unsigned char>(buffer), offset);
}

std::size_t file::write(std::vector<unsigned char>&& buffer, unsigned long long offset) {
  const std::size_t size = buffer.size();
  if (!m_in_batch) {
    write_now(buffer.data(), size, offset);
    return size;
  }
  if (m_held.overlaps(offset, size)) issue_held();
  m_held.hold(std::move(buffer), offset);
  if (m_held.held_bytes() >= batch_limit) issue_held();
  return size;
}

std::size_t file::write_in_order(const std::vector<unsigned char>& buffer, unsigned long long offset) {
  issue_held();
  m_behind.wait();
  write_now(buffer.data(), buffer.size(), offset);
  return buffer.size();
}

void file::write_now(const unsigned char* bytes, std::size_t size, unsigned long long offset) {
  const iovec part = {const_cast<unsigned char*>(bytes), size};
  write_now(&part, 1, size, offset);
}

void file::write_now(const iovec* parts, std::size_t count, std::size_t size, unsigned long long offset) {
  if (size == 0) return;
  ++writes_done;
  const int descriptor = fileno(m_stream);
  if (write_to_fail != 0 && writes_done == write_to_fail) {
    write_to_fail = 0;
    const std::size_t torn_part = size / 2 / sector_size * sector_size;
    if (fail_torn && torn_part != 0) put(descriptor, parts, count, torn_part, offset, m_path);
    throw file_error<std::out_of_range>("fwrite failed", write_to_fail_errno, m_path);
  }
  put(descriptor, parts, count, size, offset, m_path);
}

void file::issue_held() { m_behind.start(m_held); }

void file::issue_now(write_buffer& held) {
  if (held.empty()) return;
  held.issue([this](const iovec* parts, std::size_t count, std::size_t size, unsigned long long offset) {
    write_now(parts, count, size, offset);
  });
  // Starts putting what was just issued on disk, without waiting, so that the
  // fsync at the commit finds less left to write. Only a hint: sync reports
  // any failure.
  ::sync_file_range(fileno(m_stream), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void file::begin_batch() { m_in_batch = true; }

void file::end_batch() {
  m_in_batch = false;
  try {
    issue_held();
    m_behind.wait();
  } catch (...) {
    // What a failed batch still holds is dropped, as when it is abandoned.
    m_held.clear();
    m_behind.wait_quietly();
    throw;
  }
}

void file::abandon_batch() {
  m_in_batch = false;
  m_held.clear();
  m_behind.wait_quietly();
}

void file::sync() {
  issue_held();
  m_behind.wait();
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
