// Reading speed of the source readers, against plain copying of the same
// bytes.
//   bench_source_reading DIR [MiB]
//     writes an mbox file of about MiB MiB (default 256) into DIR, then times
//     copying it, cutting it into messages, and reading it through an mbox
//     folder (cutting plus the header parse of every message);
//   bench_source_reading SOURCE --source
//     times loading a source folder (either Apple Mail layout, or exported
//     mailboxes) and reading every item of it.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "engine/sources/AppleMailArchiveAssetFolder.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "engine/sources/DetectSourceLayout.h"
#include "engine/sources/MboxMessageReader.h"
#include "platform/utf8_paths.h"

namespace fs = boost::filesystem;
using namespace TobrinxMIMEEngineCommon;

namespace {

double Seconds(const std::function<void()>& work) {
  // The steady clock can't be set back or forward, so a change of the system time during the work
  // doesn't distort the result.
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The rate is bytes / 2^20 / seconds: 268435456 bytes in 0.5 s print as 512.0 MiB/s.
void Report(const char* what, double seconds, double bytes) {
  std::printf("%-28s %8.3f s %9.1f MiB/s\n", what, seconds, bytes / (1 << 20) / seconds);
}

std::string WriteMbox(const fs::path& dir, long mebibytes) {
  fs::create_directories(dir / "Bench.mbox");
  const std::string path = (dir / "Bench.mbox" / "mbox").string();
  std::ofstream out(path, std::ios::binary);
  // No body line starts with "From ", so the only separator lines are those that open a message.
  const std::string body(72, 'x');
  long long written = 0;
  // The size is tested before each message, so the file exceeds the target by less than one
  // message. A message is about 29 KB (400 lines of 73 bytes plus headers), so 256 MiB takes over
  // nine thousand of them; zero or less leaves an empty file.
  for (int n = 0; written < mebibytes * (1LL << 20); ++n) {
    std::string message = "From - Tue Jan 14 10:20:30 2014\nFrom: Ann <ann@example.com>\nTo: bob@example.com\n"
                          "Subject: message " + std::to_string(n) + "\nDate: Tue, 14 Jan 2014 10:20:30 +0100\n\n";
    for (int line = 0; line < 400; ++line) message += body + "\n";
    out << message;
    written += static_cast<long long>(message.size());
  }
  // Leaving the function closes the stream and writes out its buffer, so the file size the caller
  // asks for next is complete.
  return path;
}

void BenchMbox(const fs::path& dir, long mebibytes) {
  const std::string path = WriteMbox(dir, mebibytes);
  const double bytes = static_cast<double>(fs::file_size(path));
  Report("copy (read whole file)", Seconds([&] {
           std::ifstream in(path, std::ios::binary);
           std::vector<char> chunk(1 << 20);
           // The last, partial chunk makes read fail with gcount above 0 and still counts; the
           // read after it gets nothing and ends the loop.
           while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
           }
         }), bytes);
  Report("cut into messages", Seconds([&] {
           MboxMessageReader reader(path);
           std::vector<char> message;
           unsigned long long size = 0;
           while (reader.Next(message, size) != MboxMessageReader::kEnd) {
           }
         }), bytes);
  Report("mbox folder items", Seconds([&] {
           // The folder is built inside the timed work, so its construction counts too. It gets
           // neither a store nor a parent.
           const auto folder = boost::make_shared<AppleMailArchiveAssetFolder>(
               (dir / "Bench").string(), L"Bench", boost::weak_ptr<IAssetStoreMutable>(), boost::shared_ptr<IAssetFolder>());
           while (folder->GetNextAsset()) {
           }
         }), bytes);
}

// Depth first: a folder with 3 items whose two children hold 2 and 4 returns 9.
long ReadAll(const boost::shared_ptr<IAssetFolder>& folder) {
  long items = 0;
  folder->Rewind();
  while (folder->GetNextAsset()) ++items;
  for (const auto& child : folder->GetSubFolders()) items += ReadAll(child);
  return items;
}

void BenchSource(const std::string& source) {
  boost::shared_ptr<IAssetStore> store;
  boost::system::error_code ec;
  const SourceLayout layout = DetectSourceLayout(source);
  // An existing V2 subfolder decides before the detected layout does, and V1 takes whatever
  // neither test claims. With ec, exists reports a failure as false instead of throwing.
  if (fs::exists(fs::path(source) / "V2", ec) || layout == SourceLayout::AppleMailV2)
    store = boost::make_shared<AppleMailDBStoreV2>(source, L"Apple Mail Database");
  else if (layout == SourceLayout::ExportedMailbox)
    store = boost::make_shared<AppleMailArchiveStore>(source, L"Apple Mail Database");
  else
    store = boost::make_shared<AppleMailDBStoreV1>(source, L"Apple Mail Database");
  double bytes = 0;
  // Both rates below use the size of every regular file under the source, whether or not the store
  // reads it, so they compare runs on the same source rather than measure bytes read.
  for (fs::recursive_directory_iterator it(source), end; it != end; ++it)
    if (fs::is_regular_file(it->path())) bytes += static_cast<double>(fs::file_size(it->path()));
  Report("load folder tree", Seconds([&] { store->Load({}, {}, {}, false, true); }), bytes);
  long items = 0;
  // Must follow Load, since a store has no root folder before it.
  Report("read every item", Seconds([&] { items = ReadAll(store->GetRootFolder()); }), bytes);
  std::printf("%ld items, %.1f MiB of files\n", items, bytes / (1 << 20));
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  if (argc < 2) {
    std::cerr << "usage: bench_source_reading DIR [MiB] | bench_source_reading SOURCE --source\n";
    return 2;
  }
  if (argc > 2 && std::string(argv[2]) == "--source") {
    BenchSource(argv[1]);
    return 0;
  }
  // atol gives 0 for text that doesn't start with a number, which produces an empty mbox.
  BenchMbox(argv[1], argc > 2 ? std::atol(argv[2]) : 256);
  return 0;
}
