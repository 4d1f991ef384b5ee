#pragma once

// What a failed file operation leaves besides its fixed text ("fwrite
// failed", ...): the system's error number and the file's path, so that a
// caller can say why ("No space left on device") and which file. The
// exceptions keep the types and texts callers rely on (std::out_of_range for
// seek, read and write, std::runtime_error for open, flush and sync); the
// cause is a second base, found with a dynamic_cast from the std::exception.

#include <string>

namespace pstlib {

class file_error_cause {
 public:
  file_error_cause(int error_number, const std::string& path) : m_error_number(error_number), m_path(path) {}
  virtual ~file_error_cause() = default;
  // errno of the failed call; 0 when the call failed without one (a read
  // past the end of the file).
  int error_number() const { return m_error_number; }
  const std::string& path() const { return m_path; }

 private:
  int m_error_number;
  std::string m_path;
};

template <typename Base>
class file_error : public Base, public file_error_cause {
 public:
  file_error(const char* text, int error_number, const std::string& path)
      : Base(text), file_error_cause(error_number, path) {}
};

}  // namespace pstlib
