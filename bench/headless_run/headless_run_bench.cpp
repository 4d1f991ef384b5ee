// The application's headless run (run_sample: its nib, controllers, progress
// sheet and all) against the engine alone doing the same conversion, timed
// as whole processes, side by side, alternated over several rounds. The
// engine alone is this program started again with --engine-only: it loads
// the source, ticks every folder as a new tree does and runs the export
// driver with the same provider and logger, and no progress or cancel.
//
//   bench_headless_run --source DIR [--rounds N] [--work DIR]
//
// Needs a display for the application (xvfb-run -a ... when there is none).
// Each run writes into a fresh folder of the work folder (default: one in
// the system's temporary folder), removed after the run.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "engine/model/FolderType.h"
#include "engine/model/IAssetFolder.h"
#include "platform/utf8_paths.h"
#include "ui/ExportRun.h"
#include "ui/SourceStoreFactory.h"

extern char** environ;

namespace {

namespace fs = boost::filesystem;
using namespace TobrinxMIMEEngineCommon;

struct Options {
  std::string source;
  std::string work;
  int rounds = 3;
};

struct Measure {
  double seconds = 0;
  double peakMiB = 0;
  int exitStatus = -1;
};

// Every folder of the tree, in pre-order, but notes, tasks and journals with
// what lies below them: what a new tree ticks.
void CollectTicked(const boost::shared_ptr<IAssetFolder>& folder, std::vector<boost::shared_ptr<IAssetFolder>>& into) {
  if (!folder) return;
  const int type = folder->GetType();
  if (type == FolderType::Journal || type == FolderType::StickyNotes || type == FolderType::Tasks) return;
  into.push_back(folder);
  for (const boost::shared_ptr<IAssetFolder>& child : folder->GetSubFolders()) CollectTicked(child, into);
}

int EngineOnly(const std::string& source, const std::string& chosenFolder) {
  boost::shared_ptr<IAssetStore> store = MakeSourceStore(ProbeSourceLayout(source), source);
  if (store->Load({}, {}, {}, false, true) != 0) return 1;
  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  CollectTicked(store->GetRootFolder(), folders);
  const std::string output = CreateOutputFolder(chosenFolder);
  ExportRun run(LogFilePath(output));
  ExportOutputOptions options;
  options.mergeTypes = {FolderType::Contacts, FolderType::Calendar};  // both options are on from start-up
  const int code = run.Run({}, folders, {}, output, options);
  return code == 0 || code == 3 ? 0 : 1;
}

// Runs the program as it is, no shell between, its report to /dev/null; the
// wall time and the peak memory of the finished child.
Measure Time(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  Measure measure;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) throw std::runtime_error("cannot start " + command[0]);
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error(command[0] + " was lost");
  measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  measure.peakMiB = usage.ru_maxrss / 1024.0;
  measure.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return measure;
}

// The count of "Total Number Of Items processed: " in the run's log.
long Processed(const fs::path& chosen) {
  const std::string prefix = "Total Number Of Items processed: ";
  std::ifstream log((chosen / "Exported PST Files" / "Detailed Log Report.txt").string());
  for (std::string line; std::getline(log, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  return -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Bench(const Options& options) {
  if (std::getenv("DISPLAY") == nullptr) throw std::runtime_error("no display: run under xvfb-run -a");
  const fs::path work = options.work.empty() ? fs::temp_directory_path() / fs::unique_path("headless-run-%%%%%%")
                                             : fs::path(options.work);
  fs::create_directories(work);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  auto application = [&](const fs::path& out) {
    return Time({RUN_SAMPLE_PATH, "-SourceFolder", options.source, "-OutputFolder", out.string(),
                 "-maxPSTFileSize", "0"});
  };
  auto engine = [&](const fs::path& out) { return Time({self, "--engine-only", options.source, out.string()}); };

  std::vector<double> ratios;
  std::printf("round  application          engine alone         ratio\n");
  for (int round = 0; round <= options.rounds; ++round) {  // round 0 warms the caches, not counted
    Measure app, alone;
    long appCount = -1, aloneCount = -1;
    for (int turn = 0; turn < 2; ++turn) {
      const bool appTurn = (turn == 0) == (round % 2 == 0);  // A B, then B A, ...
      const fs::path out = work / (appTurn ? "application" : "engine");
      fs::remove_all(out);
      fs::create_directories(out);
      (appTurn ? app : alone) = appTurn ? application(out) : engine(out);
      (appTurn ? appCount : aloneCount) = Processed(out);
      fs::remove_all(out);
    }
    if (app.exitStatus != 0 || alone.exitStatus != 0)
      throw std::runtime_error("a run failed (exit " + std::to_string(app.exitStatus) + ", " +
                               std::to_string(alone.exitStatus) + ")");
    if (appCount != aloneCount) throw std::runtime_error("the two runs converted different counts");
    const double ratio = app.seconds / alone.seconds;
    if (round > 0) ratios.push_back(ratio);
    std::printf("%-5s  %7.3f s %6.0f MiB   %7.3f s %6.0f MiB   %.3f  (%ld messages)\n",
                round == 0 ? "warm" : std::to_string(round).c_str(), app.seconds, app.peakMiB, alone.seconds,
                alone.peakMiB, ratio, appCount);
  }
  std::printf("median ratio application / engine alone: %.3f over %d rounds\n", Median(ratios), options.rounds);
  if (options.work.empty()) fs::remove_all(work);
  return 0;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) throw std::runtime_error("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--source")
      options.source = value;
    else if (arg == "--work")
      options.work = value;
    else if (arg == "--rounds")
      options.rounds = std::max(1, std::atoi(value.c_str()));
    else
      throw std::runtime_error("unknown option " + arg);
  }
  if (options.source.empty()) throw std::runtime_error("--source is required");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  try {
    if (argc == 4 && std::string(argv[1]) == "--engine-only") return EngineOnly(argv[2], argv[3]);
    return Bench(ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\nusage: bench_headless_run --source DIR [--rounds N] [--work DIR]\n";
    return 1;
  }
}
