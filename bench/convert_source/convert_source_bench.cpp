// A whole conversion of an Apple Mail source into PST files, timed side by
// side with copying the same source tree on the same disk.
//
//   bench_convert_source [--source DIR | --messages N] [--rounds R] [--threads T]
//                        [--limit GiB] [--work DIR] [--mailgen PATH]
//   bench_convert_source --scaling [--small N] [--large N] [--rounds R] [--threads T]
//                        [--work DIR] [--mailgen PATH]
//
// Without --source, a newer-layout source of N messages (default 5000) is
// generated with `mailgen.py big --layout v2 --seed 3` into the work folder
// (default: a fresh folder in the system's temporary folder). mailgen.py is
// looked for in the shared tools beside the source tree unless --mailgen
// names it. Everything the benchmark makes (generated sources, copies,
// outputs) is removed at the end; a --source of the caller's stays.
//
// Each of R rounds (default 3, at least 1) copies the source's mail with
// `cp -r` followed by `sync`, then converts it the way the application's
// export thread does (load the store, select every mail folder, one export
// run into a unique "Exported PST Files" folder with its detailed log, base
// name "Apple Mail Export", no size limit unless --limit is given) followed
// by `sync`, so that both results are on disk when their time ends. Each
// conversion runs in a process of its own, as one run of the application
// does, and reports its time and its peak RSS (getrusage); each result is
// removed, untimed, before the next step. Printed: every round, then the
// median ratio conversion / (cp -r + sync), and from the median conversion:
// messages/s, MB/s and ms per message of the mail bytes (the .emlx,
// .emlxpart and mbox files; not MANIFEST.json), with the highest peak RSS of
// the conversions.
//
// --scaling runs the whole measurement on a source of --small (1000) and one
// of --large (20000) messages and prints the ratio of their ms per message.
// --threads sets the preparation workers (0: the one-thread run).
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/ExportFolders.h"
#include "engine/model/ExportSummary.h"
#include "engine/model/FolderType.h"
#include "engine/model/PathHelpers.h"
#include "engine/model/PreparationWorkers.h"
#include "engine/model/TobrinxLogger.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "engine/sources/DetectSourceLayout.h"
#include "platform/resources.h"
#include "platform/utf8_paths.h"

extern char** environ;

namespace {

namespace fs = boost::filesystem;
using namespace TobrinxMIMEEngineCommon;

const char kManifest[] = "MANIFEST.json";
const double kMB = 1e6;

struct Options {
  std::string source;
  std::string work;
  std::string mailgen = std::string(BENCH_SHARED_DIR) + "/tools/mailgen.py";
  std::string summaryFile;  // where a conversion in a process of its own writes its figures
  bool convertOnce = false;  // be that process
  long messages = 5000;
  long rounds = 3;
  long threads = -1;  // the workers' default
  long limitGiB = 0;
  bool scaling = false;
  long small = 1000;
  long large = 20000;
};

double Seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs a program with its arguments as they are, no shell between, so that
// no path can change what is run. Throws unless it exits with 0.
void Run(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
    throw std::runtime_error("cannot start " + command[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(command[0] + " failed");
}

bool IsMailFile(const fs::path& path) {
  const std::string extension = path.extension().string();
  return extension == ".emlx" || extension == ".emlxpart" || path.filename() == "mbox";
}

double MailBytes(const fs::path& root) {
  double bytes = 0;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (fs::is_regular_file(it->symlink_status()) && IsMailFile(it->path()))
      bytes += static_cast<double>(fs::file_size(it->path()));
  return bytes;
}

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024 / kMB;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

boost::shared_ptr<IAssetStore> OpenSource(const std::string& source) {
  const SourceLayout layout = DetectSourceLayout(source);
  if (layout == SourceLayout::ExportedMailbox)
    return boost::make_shared<AppleMailArchiveStore>(source, L"Apple Mail Database");
  if (layout == SourceLayout::AppleMailV1)
    return boost::make_shared<AppleMailDBStoreV1>(source, L"Apple Mail Database");
  return boost::make_shared<AppleMailDBStoreV2>(source, L"Apple Mail Database");
}

void CollectMailFolders(const boost::shared_ptr<IAssetFolder>& folder,
                        std::vector<boost::shared_ptr<IAssetFolder>>& selected) {
  if (folder->GetType() == FolderType::Mail) selected.push_back(folder);
  for (const boost::shared_ptr<IAssetFolder>& child : folder->GetSubFolders()) CollectMailFolders(child, selected);
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--scaling" || arg == "--convert-once") {
      (arg == "--scaling" ? options.scaling : options.convertOnce) = true;
      continue;
    }
    if (i + 1 >= argc) throw std::invalid_argument("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--source")
      options.source = value;
    else if (arg == "--work")
      options.work = value;
    else if (arg == "--mailgen")
      options.mailgen = value;
    else if (arg == "--summary")
      options.summaryFile = value;
    else if (arg == "--messages")
      options.messages = std::stol(value);
    else if (arg == "--rounds")
      options.rounds = std::max(1L, std::stol(value));
    else if (arg == "--threads")
      options.threads = std::stol(value);
    else if (arg == "--limit")
      options.limitGiB = std::stol(value);
    else if (arg == "--small")
      options.small = std::stol(value);
    else if (arg == "--large")
      options.large = std::stol(value);
    else
      throw std::invalid_argument("unknown option " + arg);
  }
  return options;
}

// Removes a folder the benchmark made for itself, also when a step fails.
class OwnedFolder {
 public:
  explicit OwnedFolder(const fs::path& path) : path_(path) {}
  ~OwnedFolder() {
    boost::system::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  OwnedFolder(const OwnedFolder&) = delete;
  OwnedFolder& operator=(const OwnedFolder&) = delete;

 private:
  fs::path path_;
};

// A work folder of the benchmark's own: a fresh one inside --work or the
// system's temporary folder, removed at the end.
fs::path MakeWorkFolder(const Options& options) {
  const fs::path parent = options.work.empty() ? fs::temp_directory_path() : fs::path(options.work);
  const fs::path work = parent / fs::unique_path("bench-convert-%%%%-%%%%");
  fs::create_directories(work);
  return work;
}

std::string Generate(const Options& options, long messages, const fs::path& into) {
  if (!fs::is_regular_file(options.mailgen))
    throw std::runtime_error("no mailgen.py at " + options.mailgen + " (give --mailgen PATH)");
  const std::string source = (into / ("source-" + std::to_string(messages))).string();
  std::printf("generating %ld messages ...\n", messages);
  std::fflush(stdout);
  Run({"python3", options.mailgen, "big", "--layout", "v2", "--seed", "3", "--messages", std::to_string(messages),
       "--out", source});
  return source;
}

// `cp -r` of every entry of the source but its manifest, then `sync`.
double CopyOnce(const std::string& source, const fs::path& copy) {
  std::vector<std::string> command = {"cp", "-r", "--"};
  for (fs::directory_iterator it(source), end; it != end; ++it)
    if (it->path().filename() != kManifest) command.push_back(it->path().string());
  command.push_back(copy.string());
  fs::create_directory(copy);
  return Seconds([&] {
    Run(command);
    Run({"sync"});
  });
}

struct Conversion {
  double seconds = 0;
  ExportSummary summary;
  std::size_t folders = 0;
  double pstBytes = 0;
};

// What the application's export thread does, minus the user interface, then `sync`.
Conversion ConvertOnce(const std::string& source, const fs::path& into, long limitGiB) {
  Conversion result;
  fs::create_directory(into);
  result.seconds = Seconds([&] {
    const boost::shared_ptr<IAssetStore> store = OpenSource(source);
    if (store->Load({}, {}, {}, false, true) != 0) throw std::runtime_error("cannot load " + source);
    std::vector<boost::shared_ptr<IAssetFolder>> folders;
    CollectMailFolders(store->GetRootFolder(), folders);
    result.folders = folders.size();
    const std::string output = MakeUniquePath(into.string(), L"Exported PST Files", L"");
    fs::create_directory(output);
    auto logger = boost::make_shared<TobrinxLogger>((fs::path(output) / "Detailed Log Report.txt").string());
    auto provider = boost::make_shared<OutputPSTStoreProvider>(output, std::vector<int>(), limitGiB << 30,
                                                               L"Apple Mail Export");
    ExportFolders(result.summary, {}, folders, logger, {}, provider);
    // Letting the provider and logger go closes the last PST and the log.
    provider.reset();
    logger.reset();
    Run({"sync"});
  });
  for (fs::recursive_directory_iterator it(into), end; it != end; ++it)
    if (it->path().extension() == ".pst") result.pstBytes += static_cast<double>(fs::file_size(it->path()));
  return result;
}

// This program's own path, to run a conversion in a process of its own.
std::string Self() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) throw std::runtime_error("cannot find this program");
  self[length] = '\0';
  return self;
}

// --convert-once: one conversion into `work`/output, its figures written to the summary file.
int ConvertOnceAndReport(const Options& options) {
  const Conversion c = ConvertOnce(options.source, fs::path(options.work) / "output", options.limitGiB);
  std::ofstream(options.summaryFile) << c.seconds << ' ' << c.summary.processed << ' ' << c.summary.skipped << ' '
                                     << c.summary.code << ' ' << c.folders << ' ' << c.pstBytes << ' ' << PeakRssMB()
                                     << '\n';
  return 0;
}

struct ProcessConversion {
  Conversion conversion;
  double peakRssMB = 0;
};

ProcessConversion ConvertInOwnProcess(const Options& options, const std::string& source, const fs::path& work) {
  const std::string summary = (work / "conversion.txt").string();
  std::vector<std::string> command = {Self(), "--convert-once", "--source", source, "--work", work.string(),
                                      "--summary", summary, "--limit", std::to_string(options.limitGiB)};
  if (options.threads >= 0) command.insert(command.end(), {"--threads", std::to_string(options.threads)});
  Run(command);
  ProcessConversion result;
  std::ifstream in(summary);
  in >> result.conversion.seconds >> result.conversion.summary.processed >> result.conversion.summary.skipped >>
      result.conversion.summary.code >> result.conversion.folders >> result.conversion.pstBytes >> result.peakRssMB;
  if (!in) throw std::runtime_error("no figures from the conversion of " + source);
  return result;
}

void RemoveUntimed(const fs::path& path) {
  fs::remove_all(path);
  Run({"sync"});
}

// The figures of one source, as printed.
struct Figures {
  double msPerMessage = 0;
  double peakRssMB = 0;
  double ratio = 0;
};

Figures Measure(const Options& options, const std::string& source, const fs::path& work) {
  const double mailBytes = MailBytes(source);
  std::printf("source          %s\n", source.c_str());
  std::printf("mail bytes      %.0f (%.1f MB)\n", mailBytes, mailBytes / kMB);
  std::printf("workers         %u threads\n", PreparationWorkers::ThreadCount());

  std::vector<double> copies, conversions, ratios;
  ProcessConversion last;
  double peakRssMB = 0;
  for (long round = 1; round <= options.rounds; ++round) {
    Run({"sync"});
    const fs::path copy = work / "copy";
    const double copySeconds = CopyOnce(source, copy);
    RemoveUntimed(copy);
    last = ConvertInOwnProcess(options, source, work);
    RemoveUntimed(work / "output");
    copies.push_back(copySeconds);
    conversions.push_back(last.conversion.seconds);
    ratios.push_back(last.conversion.seconds / copySeconds);
    peakRssMB = std::max(peakRssMB, last.peakRssMB);
    std::printf("round %ld         cp -r + sync %7.3f s   conversion + sync %7.3f s   ratio %5.2f   peak RSS %6.1f MB\n",
                round, copySeconds, last.conversion.seconds, ratios.back(), last.peakRssMB);
    std::fflush(stdout);
  }

  const Conversion& c = last.conversion;
  const double conversion = Median(conversions);
  const double messages = static_cast<double>(c.summary.processed);
  Figures figures;
  figures.msPerMessage = messages > 0 ? 1000 * conversion / messages : 0;
  figures.peakRssMB = peakRssMB;
  figures.ratio = Median(ratios);
  std::printf("messages        %ld processed, %ld skipped, result code %d, %zu mail folders\n", c.summary.processed,
              c.summary.skipped, c.summary.code, c.folders);
  std::printf("PST bytes       %.0f (%.1f MB)\n", c.pstBytes, c.pstBytes / kMB);
  std::printf("cp -r + sync    %8.3f s median\n", Median(copies));
  std::printf("conversion      %8.3f s median (load, export, sync)\n", conversion);
  std::printf("ratio           %8.2f median of %zu rounds (conversion / (cp -r + sync))\n", figures.ratio,
              ratios.size());
  std::printf("messages/s      %8.1f\n", messages / conversion);
  std::printf("MB/s            %8.1f of mail\n", mailBytes / kMB / conversion);
  std::printf("ms per message  %8.3f\n", figures.msPerMessage);
  std::printf("peak RSS        %8.1f MB (the highest of the conversions)\n", figures.peakRssMB);
  if (c.summary.code == 2) throw std::runtime_error("the conversion failed");
  return figures;
}

void CheckTemplate() {
  // Without it every folder fails at once and the figures mean nothing.
  const std::string templatePath = platform::ResourcePath("Template.bin");
  if (!fs::is_regular_file(templatePath)) throw std::runtime_error("no template at " + templatePath);
}

int MeasureOne(const Options& options) {
  CheckTemplate();
  const fs::path work = MakeWorkFolder(options);
  const OwnedFolder cleanup(work);
  const std::string source = options.source.empty() ? Generate(options, options.messages, work) : options.source;
  Measure(options, source, work);
  return 0;
}

int Scaling(const Options& options) {
  CheckTemplate();
  const fs::path work = MakeWorkFolder(options);
  const OwnedFolder cleanup(work);
  std::vector<Figures> figures;
  for (long messages : {options.small, options.large}) {
    const std::string source = Generate(options, messages, work);
    figures.push_back(Measure(options, source, work));
    fs::remove_all(source);
    std::printf("\n");
  }
  std::printf("%8s %16s %14s %10s\n", "messages", "ms per message", "peak RSS MB", "ratio");
  std::printf("%8ld %16.3f %14.1f %10.2f\n", options.small, figures[0].msPerMessage, figures[0].peakRssMB,
              figures[0].ratio);
  std::printf("%8ld %16.3f %14.1f %10.2f\n", options.large, figures[1].msPerMessage, figures[1].peakRssMB,
              figures[1].ratio);
  std::printf("ms per message at %ld / at %ld: %.3f\n", options.large, options.small,
              figures[1].msPerMessage / figures[0].msPerMessage);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  try {
    const Options options = ParseOptions(argc, argv);
    if (options.threads >= 0) PreparationWorkers::SetThreadCount(static_cast<unsigned>(options.threads));
    if (options.convertOnce) return ConvertOnceAndReport(options);
    return options.scaling ? Scaling(options) : MeasureOne(options);
  } catch (const std::exception& e) {
    std::cerr << "bench_convert_source: " << e.what()
              << "\nusage: bench_convert_source [--source DIR | --messages N] [--rounds R] [--threads T]"
                 " [--limit GiB] [--work DIR] [--mailgen PATH]\n"
                 "       bench_convert_source --scaling [--small N] [--large N] [--rounds R] [--threads T]"
                 " [--work DIR] [--mailgen PATH]\n";
    return 2;
  }
}
