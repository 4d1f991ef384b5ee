// A whole conversion of an Apple Mail source into PST files, timed against
// copying the same source tree on the same disk.
//
//   bench_convert_source [--source DIR] [--messages N] [--work DIR] [--limit GiB]
//
// Without --source, a newer-layout tree of N messages (default 500) is
// generated with mailgen into the work folder (default: a fresh folder in the
// system's temporary folder, removed at the end). The source is loaded, every
// mail folder selected and one export run the way the application's export
// thread does it: a unique "Exported PST Files" folder, the detailed log in
// it, base name "Apple Mail Export", no size limit unless --limit is given.
// Then the source is copied with `cp -r` and `sync` for comparison.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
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

const char kMailgen[] = "/work/shared/tools/mailgen.py";

struct Options {
  std::string source;
  std::string work;
  long messages = 500;
  long limitGiB = 0;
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

double TreeBytes(const fs::path& root, const std::string& extension = std::string()) {
  double bytes = 0;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it)
    if (fs::is_regular_file(it->symlink_status()) && (extension.empty() || it->path().extension() == extension))
      bytes += static_cast<double>(fs::file_size(it->path()));
  return bytes;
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
    if (i + 1 >= argc) throw std::invalid_argument("missing value after " + arg);
    const std::string value = argv[++i];
    if (arg == "--source")
      options.source = value;
    else if (arg == "--work")
      options.work = value;
    else if (arg == "--messages")
      options.messages = std::stol(value);
    else if (arg == "--limit")
      options.limitGiB = std::stol(value);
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

int Bench(const Options& options) {
  // Without it every folder fails at once and the figures mean nothing.
  const std::string templatePath = platform::ResourcePath("Template.bin");
  if (!fs::is_regular_file(templatePath)) throw std::runtime_error("no template at " + templatePath);
  const bool ownWork = options.work.empty();
  const fs::path work = ownWork ? fs::temp_directory_path() / fs::unique_path("bench-convert-%%%%-%%%%") : options.work;
  fs::create_directories(work);
  const OwnedFolder cleanup(ownWork ? work : fs::path());

  std::string source = options.source;
  if (source.empty()) {
    source = (work / "source").string();
    fs::remove_all(source);
    std::printf("generating %ld messages ...\n", options.messages);
    std::fflush(stdout);
    Run({"python3", kMailgen, "tree", "--layout", "v2", "--messages", std::to_string(options.messages), "--seed", "1",
         "--out", source, "--size-mix", "realistic"});
  }
  const double sourceBytes = TreeBytes(source);

  // What the application's export thread does, minus the user interface.
  const std::string output = MakeUniquePath(work.string(), L"Exported PST Files", L"");
  fs::create_directory(output);
  const std::string logPath = (fs::path(output) / "Detailed Log Report.txt").string();

  const boost::shared_ptr<IAssetStore> store = OpenSource(source);
  int loaded = 0;
  const double loadSeconds = Seconds([&] { loaded = store->Load({}, {}, {}, false, true); });
  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  CollectMailFolders(store->GetRootFolder(), folders);

  ExportSummary summary;
  const double exportSeconds = Seconds([&] {
    auto logger = boost::make_shared<TobrinxLogger>(logPath);
    auto provider = boost::make_shared<OutputPSTStoreProvider>(output, std::vector<int>(), options.limitGiB << 30,
                                                               L"Apple Mail Export");
    ExportFolders(summary, {}, folders, logger, {}, provider);
    // Letting the provider and logger go closes the last PST and the log.
    provider.reset();
    logger.reset();
  });
  const double exportSyncSeconds = Seconds([] { Run({"sync"}); });
  const double pstBytes = TreeBytes(output, ".pst");

  const fs::path copy = work / "copy-of-source";
  fs::remove_all(copy);
  Run({"sync"});
  const double copySeconds = Seconds([&] {
    Run({"cp", "-r", "--", source, copy.string()});
    Run({"sync"});
  });

  const double mib = sourceBytes / (1 << 20);
  const double total = loadSeconds + exportSeconds + exportSyncSeconds;
  std::printf("source          %s (load code %d, %zu mail folders)\n", source.c_str(), loaded, folders.size());
  std::printf("messages        %ld processed, %ld skipped, result code %d\n", summary.processed, summary.skipped,
              summary.code);
  std::printf("source bytes    %.0f (%.1f MiB)\n", sourceBytes, mib);
  std::printf("PST bytes       %.0f (%.1f MiB)\n", pstBytes, pstBytes / (1 << 20));
  std::printf("load            %8.3f s\n", loadSeconds);
  std::printf("export          %8.3f s  (+ sync %.3f s)\n", exportSeconds, exportSyncSeconds);
  std::printf("messages/s      %8.1f\n", static_cast<double>(summary.processed) / (loadSeconds + exportSeconds));
  std::printf("source MiB/s    %8.1f  (load + export + sync: %.1f)\n", mib / (loadSeconds + exportSeconds), mib / total);
  std::printf("cp -r + sync    %8.3f s  %8.1f MiB/s  (conversion costs %.1f x the copy)\n", copySeconds,
              mib / copySeconds, total / copySeconds);

  return summary.code == 2 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  try {
    return Bench(ParseOptions(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "bench_convert_source: " << e.what()
              << "\nusage: bench_convert_source [--source DIR] [--messages N] [--work DIR] [--limit GiB]\n";
    return 2;
  }
}
