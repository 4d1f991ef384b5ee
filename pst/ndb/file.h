#pragma once

// The one file object through which a PST file is read and written: a C
// standard I/O stream opened for update ("r+b": no creation, no truncation),
// positioned with 64-bit offsets. Callers hold global_mutex() around read and
// write; the object takes no lock itself.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace pstlib {

class file {
 public:
  // Opens path for update; "fopen failed" (std::runtime_error) when it cannot.
  // Every error raised here also carries the errno and the path
  // (file_error_cause, pst/ndb/file_error.h).
  explicit file(const std::string& path);
  // Flushes and closes.
  ~file();
  file(const file&) = delete;
  file& operator=(const file&) = delete;

  // Reads exactly buffer.size() bytes at offset; returns that count.
  // "fseek failed" / "fread failed" (std::out_of_range). An empty buffer reads nothing.
  std::size_t read(std::vector<unsigned char>& buffer, unsigned long long offset);
  // Writes the whole buffer at offset; returns its size.
  // "fseek failed" / "fwrite failed" (std::out_of_range).
  std::size_t write(const std::vector<unsigned char>& buffer, unsigned long long offset);

  // Flushes the stream and asks the system to put the file on disk (fflush,
  // then fsync); "fflush failed" / "fsync failed" (std::runtime_error).
  void sync();

  const std::string& path() const { return m_path; }

  // Test hook for fault injection, process-wide: the n-th write from now
  // (1 = the next one) writes nothing and raises "fwrite failed"; 0 disarms.
  // The hook disarms itself once it has fired.
  static void fail_nth_write(unsigned long long n);
  // The errno that the failure fail_nth_write injects carries (0, the
  // default: none), so that a test can make it a full disk (ENOSPC).
  static void set_injected_write_errno(int error_number);
  // Writes performed (or failed by the hook) since the process started; lets a
  // test count the writes of an operation before injecting at each of them.
  static unsigned long long write_count();

 private:
  std::string m_path;
  std::FILE* m_stream;
};

}  // namespace pstlib
