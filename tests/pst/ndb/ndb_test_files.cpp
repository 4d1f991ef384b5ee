/*
 * Builds, reads, damages and repairs small PST files for the tests. The byte helpers open the file
 * by path on each call and bypass the library, so a test can change what is on disk and then see
 * how the library reacts.
 */
#include "tests/pst/ndb/ndb_test_files.h"

#include <fstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

#include "pst/ndb/header.h"

namespace ndb_test {

std::string make_empty(const std::string& dir, const std::string& name, pstlib::pst_format format, unsigned char crypt) {
  std::string path = dir + "/" + name;
  pstlib::create_empty_pst(path, format, crypt);
  return path;
}

std::vector<unsigned char> read_bytes(const std::string& path, unsigned long long offset, std::size_t length) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<unsigned char> bytes(length);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
  // A read that runs past the end throws instead of returning a partly filled buffer.
  if (!in) throw std::runtime_error("test read failed: " + path);
  return bytes;
}

void write_bytes(const std::string& path, unsigned long long offset, const std::vector<unsigned char>& bytes) {
  // Opening with both in and out keeps the existing contents; out alone would truncate the file.
  std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
  out.seekp(static_cast<std::streamoff>(offset));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("test write failed: " + path);
}

void copy_file(const std::string& from, const std::string& to) {
  boost::filesystem::copy_file(from, to, boost::filesystem::copy_options::overwrite_existing);
  // A read-only source would otherwise give a copy that can't be opened for writing.
  boost::filesystem::permissions(to, boost::filesystem::owner_read | boost::filesystem::owner_write);
}

namespace {
template <typename T>
void fix(const std::string& path) {
  // Only the header image is read and rewritten; the rest of the file stays untouched.
  pstlib::header_image<T> h(read_bytes(path, 0, pstlib::header_layout<T>::image_size));
  h.update_crcs();
  write_bytes(path, 0, h.bytes());
}
}  // namespace

void fix_header_crcs(const std::string& path, pstlib::pst_format format) {
  if (format == pstlib::pst_format_ansi)
    fix<unsigned int>(path);
  else
    fix<unsigned long long>(path);
}

}  // namespace ndb_test
