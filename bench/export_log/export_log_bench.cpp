// What the engine's own per-item work costs in an export, with no PST
// behind it: the import loop, the progress calls and the detailed log in
// UTF-8, over a source of synthetic items. Also the throughput of the charset
// conversions against a plain copy of the same bytes.
//
//   bench_export_log [items] [log file]
//
// Without a log file, the log goes into a fresh temporary folder that is
// removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/model/AssetFolderBase.h"
#include "bench/support/BenchStore.h"
#include "bench/support/BenchTempDir.h"
#include "engine/model/AssetQueryResult.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/EmailAssetBase.h"
#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/model/TobrinxLogger.h"
#include "platform/utf8_paths.h"
#include "pst/util/charset_conversions.h"

namespace {

using namespace TobrinxMIMEEngineCommon;

using bench_support::BenchStore;

// An item with no message behind it. It reports content and claims a successful PST write without
// touching the message, so what an export spends on it is the engine's own work.
class BenchItem final : public EmailAssetBase {
 public:
  explicit BenchItem(long n) {
    description_ = L"From : \"Sender " + std::to_wstring(n) + L"\" <sender" + std::to_wstring(n) +
                   L"@example.com>\r\nDate : Tue, 14 Jan 2014 10:20:30 +0100\r\nSubject : "
                   L"Quarterly figures and the plan for next year \u00E9\u00E8 " +
                   std::to_wstring(n);
  }
  bool HasContent() const override { return true; }
  bool WriteAsMbox(std::ostream&) override { return false; }
  bool WriteMime(std::ostream&) override { return false; }
  bool WriteToPSTMessage(pstlib::pst*, const boost::shared_ptr<pstlib::message>&) override {
    return true;
  }
};

// Both a source of `items` items and a destination that takes every item.
class BenchFolder final : public AssetFolderBase {
 public:
  // The count goes both to the base class and to items_, which GetItemCount and GetNextAsset read;
  // the two should stay equal.
  BenchFolder(const boost::shared_ptr<BenchStore>& store, long items)
      : AssetFolderBase(items, L"Inbox", "", store, {}), items_(items) {
    type_ = FolderType::Mail;
  }
  long GetItemCount() const override { return items_; }
  // Builds each item on demand, so the source holds no list of them, and the cost of building one
  // is part of the measured time. With 3 items it hands out numbers 0, 1 and 2, then an empty
  // pointer on every call until Rewind.
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override {
    if (next_ >= items_) return {};
    return boost::make_shared<AssetQueryResult>(boost::make_shared<BenchItem>(next_++), 1);
  }
  void Rewind() override { next_ = 0; }
  // Accepts the item without reading, storing or logging it, which keeps destination work out of
  // the figures.
  int ImportAsset(const boost::shared_ptr<IAsset>&, const boost::shared_ptr<IProgressPresenter>&,
                  const boost::shared_ptr<ILogger>&,
                  const boost::shared_ptr<ICancelable>&) override {
    return 0;
  }
  void ReservedOperation() override {}
  bool IsSupportedFile(const std::string&) override { return false; }

 private:
  long items_;
  long next_ = 0;
};

class BenchProvider final : public IOutputStoreProvider {
 public:
  BenchProvider(const boost::shared_ptr<IAssetFolderMutable>& dest, const std::string& outputPath)
      : dest_(dest), outputPath_(outputPath) {}
  // Whatever the source folder, the answer is the one destination given at construction, so no PST
  // is created.
  boost::shared_ptr<IAssetFolderMutable> GetDestinationFolder(
      const boost::shared_ptr<IAssetFolder>&) override {
    return dest_;
  }
  std::string GetOutputPath() const override { return outputPath_; }

 private:
  boost::shared_ptr<IAssetFolderMutable> dest_;
  std::string outputPath_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Every rate is based on the size of the wide text, not of each conversion's output, so the four
// lines compare directly. The result sizes are added up and printed so that the work has a visible
// use.
void BenchConversions() {
  std::wstring text;
  // Grows to at least 1,048,576 wide characters. The phrase mixes ASCII with characters of two,
  // three and four bytes in UTF-8, the last also needing a surrogate pair in UTF-16.
  while (text.size() < (1 << 20))
    text += L"Lorem ipsum dolor sit amet, caf\u00E9 \u20AC \U0001F600 ";
  const int rounds = 20;

  auto start = std::chrono::steady_clock::now();
  std::size_t bytes = 0;
  for (int i = 0; i < rounds; ++i) bytes += pstlib::wstring_to_bytes(text).size();
  const double toUtf16 = SecondsSince(start);

  start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) bytes += pstlib::WStringToMultiBytes(text).size();
  const double toUtf8 = SecondsSince(start);

  // Made before the clock restarts, so only the way back is timed.
  const std::vector<unsigned char> utf16 = pstlib::wstring_to_bytes(text);
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i)
    bytes += pstlib::bytes_to_wstring(utf16.begin(), utf16.end()).size();
  const double fromUtf16 = SecondsSince(start);

  // Allocated and zeroed ahead of the timing, so the loop measures copying alone.
  std::vector<char> copy(text.size() * sizeof(wchar_t));
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::memcpy(copy.data(), text.data(), copy.size());
    // Reads one copied byte per round so that the copy is used too.
    bytes += static_cast<unsigned char>(copy[i]);
  }
  const double plainCopy = SecondsSince(start);

  // With a 4-byte wchar_t, 20 rounds over about 1 Mi characters make about 80 MiB.
  const double mib = rounds * text.size() * sizeof(wchar_t) / 1048576.0;
  std::printf("conversions over %.0f MiB of wide text (checksum %zu):\n", mib, bytes);
  std::printf("  wstring_to_bytes     %8.1f MiB/s\n", mib / toUtf16);
  std::printf("  WStringToMultiBytes  %8.1f MiB/s\n", mib / toUtf8);
  std::printf("  bytes_to_wstring     %8.1f MiB/s\n", mib / fromUtf16);
  std::printf("  memcpy               %8.1f MiB/s\n", mib / plainCopy);
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  const long items = argc > 1 ? std::atol(argv[1]) : 200000;
  // Declared before the logger, so it is destroyed after main's own hold on the log has been
  // released.
  const bench_support::BenchTempDir temp("bench-export-log");
  const std::string logPath = argc > 2 ? argv[2] : (temp.Path() / "Detailed Log Report.txt").string();

  const auto store = boost::make_shared<BenchStore>();
  const auto source = boost::make_shared<BenchFolder>(store, items);
  const auto dest = boost::make_shared<BenchFolder>(store, 0);
  const auto logger = boost::make_shared<TobrinxLogger>(logPath);
  ExportSummary summary;

  // The logger already exists here and is still held when the clock is read, so opening the log is
  // not timed.
  const auto start = std::chrono::steady_clock::now();
  ExportFolders(summary, {}, {source}, logger, {}, boost::make_shared<BenchProvider>(dest, boost::filesystem::path(logPath).parent_path().string()));
  const double seconds = SecondsSince(start);

  std::printf("export of %ld items: %.3f s, %.2f us per item, code %d, processed %ld\n", items,
              seconds, seconds * 1e6 / static_cast<double>(items), summary.code, summary.processed);
  BenchConversions();
  // Success needs every item counted as processed, not just a zero code; the conversion rates have
  // no say in it.
  return summary.code == 0 && summary.processed == items ? 0 : 1;
}
