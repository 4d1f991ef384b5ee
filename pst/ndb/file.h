#pragma once

// The one file object through which a PST file is read and written: a C
// standard I/O stream opened for update ("r+b": no creation, no truncation),
// positioned with 64-bit offsets. Callers hold global_mutex() around every
// call; the object takes no lock itself.
//
// The stream itself is unbuffered (a buffered update stream reads the 4 KB
// around every write after a seek), and writes go past it to the descriptor
// (pwritev). A batch (a commit) holds its writes in memory and issues them
// sorted by offset, adjacent ones gathered into one write (write_buffer.h),
// on a thread of its own (write_behind.h): when it holds more than the batch
// limit, before a read of bytes it holds, before a write_in_order, at sync
// and at end_batch, the last four waiting for them. Outside a batch every
// write is issued at once.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "pst/ndb/write_behind.h"
#include "pst/ndb/write_buffer.h"

namespace pstlib {

class file {
 public:
  // Opens path for update; "fopen failed" (std::runtime_error) when it cannot.
  // Every error raised here also carries the errno and the path
  // (file_error_cause, pst/ndb/file_error.h).
  explicit file(const std::string& path);
  // Flushes and closes (a batch still open is dropped: see write_batch).
  ~file();
  file(const file&) = delete;
  file& operator=(const file&) = delete;

  // Reads exactly buffer.size() bytes at offset; returns that count.
  // "fseek failed" / "fread failed" (std::out_of_range). An empty buffer reads nothing.
  std::size_t read(std::vector<unsigned char>& buffer, unsigned long long offset);
  // Writes the whole buffer at offset (in a batch: holds it); returns its size.
  // "fseek failed" / "fwrite failed" (std::out_of_range), from this call or,
  // in a batch, from the call that issues it.
  std::size_t write(const std::vector<unsigned char>& buffer, unsigned long long offset);
  // The same, taking the buffer over: a batch holds it without a copy.
  std::size_t write(std::vector<unsigned char>&& buffer, unsigned long long offset);
  // Writes buffer at offset after everything written before it: what the
  // batch holds is issued first. For the header, whose write must follow
  // the writes it names.
  std::size_t write_in_order(const std::vector<unsigned char>& buffer, unsigned long long offset);

  // REQUIRES: no batch open.
  void begin_batch();
  // Issues what the batch holds and ends it.
  void end_batch();
  // Drops what the batch holds and ends it: the caller failed, and will
  // write it all again.
  void abandon_batch();

  // Issues what a batch holds, flushes the stream and asks the system to put
  // the file on disk (fflush, then fsync); "fflush failed" / "fsync failed"
  // (std::runtime_error).
  void sync();

  const std::string& path() const { return m_path; }

  // Test hooks for fault injection, process-wide. fail_nth_write: the n-th
  // write issued from now (1 = the next one) raises "fwrite failed"; a torn
  // one first puts the first half of its bytes (whole 512-byte sectors) on
  // the file, as a crash in the middle of a long write would. 0 disarms; the
  // hook disarms itself once it has fired.
  static void fail_nth_write(unsigned long long n, bool torn = false);
  // The errno that the failure fail_nth_write injects carries (0, the
  // default: none), so that a test can make it a full disk (ENOSPC).
  static void set_injected_write_errno(int error_number);
  // Writes issued (or failed by the hook) since the process started; lets a
  // test count the writes of an operation before injecting at each of them.
  static unsigned long long write_count();
  // Bytes a batch holds before it issues them; 0 restores the default. A
  // small limit makes a commit issue its writes in many pieces.
  static void set_batch_limit(std::size_t bytes);

 private:
  void write_now(const unsigned char* bytes, std::size_t size, unsigned long long offset);
  // One write of the parts, size bytes in all, from offset.
  void write_now(const iovec* parts, std::size_t count, std::size_t size, unsigned long long offset);
  // Hands what the batch holds to the write-behind thread.
  void issue_held();
  // Writes everything held puts on the file, in offset order (that thread).
  void issue_now(write_buffer& held);

  std::string m_path;
  std::FILE* m_stream;
  bool m_in_batch;
  write_buffer m_held;  // a batch's writes not yet issued
  write_behind m_behind;  // the batch's writes being issued; last member, so that it stops first
};

// Holds a file's writes in a batch for its lifetime: ended (issued) by end,
// abandoned (dropped) when destroyed before, as when an exception leaves the
// scope.
class write_batch {
 public:
  explicit write_batch(file& f) : m_file(f), m_open(true) { m_file.begin_batch(); }
  ~write_batch() {
    if (m_open) m_file.abandon_batch();
  }
  write_batch(const write_batch&) = delete;
  write_batch& operator=(const write_batch&) = delete;

  void end() {
    m_open = false;
    m_file.end_batch();
  }

 private:
  file& m_file;
  bool m_open;
};

}  // namespace pstlib
