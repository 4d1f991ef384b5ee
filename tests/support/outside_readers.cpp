/*
 * Runs two PST readers as separate programs on one file and reports the digest lines that only one
 * of them printed. The pst-extractor run comes first, and its exit code decides what follows: no
 * comparison, a failure, or the libpff run. Both outputs are sorted before they are compared, so
 * the order of the digest lines plays no part.
 */
#include "tests/support/outside_readers.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include <boost/filesystem.hpp>

#include "tests/support/run_tool.h"

namespace test_support {
namespace {

namespace fs = boost::filesystem;

// Text, as it is an argument of the timeout command. When time runs out that command exits with
// 124, which CompareOutsideReaders reports as a failure.
const char kTimeLimitSeconds[] = "120";
// pst_extractor_digest.js exit codes besides 0 and 1.
const int kNotInstalled = 3;
const int kAnsiBtreeFault = 4;
const int kCommandNotFound = 127;  // the shell's, for a missing node
const std::size_t kDifferencesShown = 10;

fs::path ReadersDir() { return fs::path(__FILE__).parent_path() / "readers"; }

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  // std::set_difference needs both sides sorted. Repeated lines are kept.
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The lines only one side has, a few of each.
std::string Differences(const std::vector<std::string>& libpff, const std::vector<std::string>& pstExtractor) {
  // Repeats count: a line that libpff has three times and pst-extractor once is listed twice as
  // libpff only. Equal inputs give an empty text, which the caller takes as agreement.
  std::vector<std::string> onlyLibpff, onlyPstExtractor;
  std::set_difference(libpff.begin(), libpff.end(), pstExtractor.begin(), pstExtractor.end(),
                      std::back_inserter(onlyLibpff));
  std::set_difference(pstExtractor.begin(), pstExtractor.end(), libpff.begin(), libpff.end(),
                      std::back_inserter(onlyPstExtractor));
  std::string text;
  for (std::size_t i = 0; i < onlyLibpff.size() && i < kDifferencesShown; ++i)
    text += "libpff only:        " + onlyLibpff[i] + "\n";
  for (std::size_t i = 0; i < onlyPstExtractor.size() && i < kDifferencesShown; ++i)
    text += "pst-extractor only: " + onlyPstExtractor[i] + "\n";
  return text;
}

// FILE.pst, or --check to learn whether pst-extractor loads.
ToolResult RunPstExtractor(const std::string& argument) {
  return RunTool(
      {"timeout", kTimeLimitSeconds, "node", (ReadersDir() / "pst_extractor_digest.js").string(), argument});
}

}  // namespace

std::string PstExtractorUnavailable() {
  const ToolResult probe = RunPstExtractor("--check");
  if (probe.exit_code == kCommandNotFound || probe.exit_code == -1) return "node cannot be run";
  if (probe.exit_code != 0) return probe.output;
  return std::string();
}

ReaderAgreement CompareOutsideReaders(const std::string& pst, const std::string& work_dir) {
  ReaderAgreement agreement;
  const ToolResult extracted = RunPstExtractor(pst);
  if (extracted.exit_code == kCommandNotFound || extracted.exit_code == -1) {
    agreement.not_compared = "node cannot be run";
    return agreement;
  }
  // Here differences stays empty, so EXPECT_OUTSIDE_READERS_AGREE prints the reason and does not
  // fail the test.
  if (extracted.exit_code == kNotInstalled || extracted.exit_code == kAnsiBtreeFault) {
    agreement.not_compared = extracted.output;
    return agreement;
  }
  if (extracted.exit_code != 0) {
    agreement.differences = "pst-extractor failed (exit " + std::to_string(extracted.exit_code) + "): " +
                            extracted.output.substr(0, 2000);
    return agreement;
  }
  const ToolResult libpff = RunTool(
      {"/usr/bin/python3", (ReadersDir() / "libpff_digest.py").string(), pst, work_dir});
  if (libpff.exit_code != 0) {
    agreement.differences = "libpff digest failed: " + libpff.output.substr(0, 2000);
    return agreement;
  }
  // RunTool merges stderr into the output, so a warning from either reader counts as a digest
  // line.
  agreement.differences = Differences(SortedLines(libpff.output), SortedLines(extracted.output));
  return agreement;
}

}  // namespace test_support
