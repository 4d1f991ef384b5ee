/*
 * Moves whole node contents in and out as byte vectors, makes repeatable test bytes, and runs the
 * outside checkers through the shell. The pstcheck helpers read the tool's output to its end,
 * picking lines by a marker in their text, and only then close the pipe for the exit status. The
 * runners share one translation of the wait status, in which -1 means that the program did not end
 * normally.
 */
#include "tests/pst/ndb/commit_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>

#include <sys/wait.h>

#include "pst/ndb/data_block.h"

namespace commit_test {

std::vector<unsigned char> node_bytes(pstlib::node_impl& n) {
  std::vector<unsigned char> bytes(n.size());
  // A node of size 0 is never asked for its data block.
  if (!bytes.empty()) n.get_data_block()->read(bytes, 0);
  return bytes;
}

void set_node_bytes(pstlib::node_impl& n, const std::vector<unsigned char>& bytes) {
  n.resize(bytes.size());
  if (!bytes.empty()) n.write(bytes, 0, 0);
}

std::vector<unsigned char> pattern(std::size_t size, unsigned int seed) {
  std::mt19937 random(seed);
  std::vector<unsigned char> bytes(size);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  return bytes;
}

namespace {
// WEXITSTATUS has a meaning only when WIFEXITED holds, so a child ended by a signal gives -1.
int exit_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }
}  // namespace

int run_pstcheck(const std::string& checker, const std::vector<std::string>& paths, std::string& output) {
  std::string command = "python3 '" + checker + "' --layer ndb";
  for (const std::string& path : paths) command += " '" + path + "'";
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::string(line).find(": ERROR ") != std::string::npos) output += line;
  }
  return exit_status(pclose(pipe));
}

int count_pstcheck_findings(const std::string& checker, const std::string& path, const std::string& check) {
  const std::string command = "python3 '" + checker + "' --layer ndb --limit 0 '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return -1;
  int found = 0;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    if (std::string(line).find(": " + check + ": ") != std::string::npos) ++found;
  }
  // A nonzero exit status still returns the count, since the tool may use it to report findings.
  return exit_status(pclose(pipe)) < 0 ? -1 : found;
}

int run_pffinfo(const std::string& path) {
  // Without this question first, a missing tool would come back as the shell's own exit status,
  // not as -1.
  if (exit_status(std::system("command -v pffinfo >/dev/null 2>&1")) != 0) return -1;
  return exit_status(std::system(("pffinfo '" + path + "' >/dev/null 2>&1").c_str()));
}

}  // namespace commit_test
