#pragma once

// A fresh folder of its own for a benchmark's files, made in the system's
// temporary folder (TMPDIR, else the system's default) and removed with
// everything in it when the benchmark ends, so that two runs never share a
// file and nothing is left behind.

#include <string>

#include <boost/filesystem/operations.hpp>

namespace bench_support {

class BenchTempDir {
 public:
  // `name` starts the folder's name, e.g. "bench-export-log".
  explicit BenchTempDir(const std::string& name) {
    do {
      path_ = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path(name + "-%%%%-%%%%-%%%%");
    } while (!boost::filesystem::create_directory(path_));
  }
  ~BenchTempDir() {
    boost::system::error_code ignored;
    boost::filesystem::remove_all(path_, ignored);
  }
  BenchTempDir(const BenchTempDir&) = delete;
  BenchTempDir& operator=(const BenchTempDir&) = delete;

  const boost::filesystem::path& Path() const { return path_; }

 private:
  boost::filesystem::path path_;
};

}  // namespace bench_support
