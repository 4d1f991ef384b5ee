#include "tests/fuzz/fuzz_scratch.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <boost/filesystem.hpp>

namespace fuzz {
namespace {

namespace fs = boost::filesystem;

void RemoveScratch() {
  boost::system::error_code ignored;
  fs::remove_all(ScratchDir(), ignored);
}

const char kScratchPrefix[] = "quorvane-fuzz-";

// A process that ends in a crash (what a fuzz target is for) leaves its
// folder behind: those of processes that are gone are removed.
void RemoveLeftOvers(const fs::path& base) {
  boost::system::error_code ec;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.compare(0, sizeof kScratchPrefix - 1, kScratchPrefix) != 0) continue;
    const pid_t owner = static_cast<pid_t>(std::atol(name.c_str() + sizeof kScratchPrefix - 1));
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) fs::remove_all(it->path(), ec);
  }
}

std::string MakeScratch() {
  const char* shm = "/dev/shm";
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = fs::is_directory(shm) ? fs::path(shm) : fs::path(tmp ? tmp : "/tmp");
  RemoveLeftOvers(base);
  const fs::path dir = base / (kScratchPrefix + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

}  // namespace

const std::string& ScratchDir() {
  // Never destroyed, so that the exit handler can still name it.
  static const std::string* const dir = [] {
    const std::string* made = new std::string(MakeScratch());
    std::atexit(RemoveScratch);
    return made;
  }();
  return *dir;
}

void WriteFileBytes(const std::string& path, const uint8_t* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void ClearScratch() {
  for (fs::directory_iterator it(ScratchDir()), end; it != end; ++it) fs::remove_all(it->path());
}

}  // namespace fuzz
