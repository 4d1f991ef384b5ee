// What writing the output PST costs: an export of synthetic items, each
// setting a subject and a plain body of a given size, through the output
// provider into a real file copied from the template, against copying the
// same number of bytes as one file. All items go into one folder; the time
// per item in each tenth of the run shows whether a message costs more as its
// folder grows.
//
//   bench_pst_output [items] [body bytes] [output folder]
//
// Without an output folder, the files go into a fresh temporary folder
// removed at the end.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/AssetFolderBase.h"
#include "bench/support/BenchStore.h"
#include "bench/support/BenchTempDir.h"
#include "engine/model/AssetQueryResult.h"
#include "engine/model/AssetStoreBase.h"
#include "engine/model/EmailAssetBase.h"
#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "platform/utf8_paths.h"
#include "pst/messaging/message.h"
#include "pst/messaging/property_tags.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

using bench_support::BenchStore;

class BenchItem final : public EmailAssetBase {
 public:
  BenchItem(long n, const std::wstring& body)
      : subject_(L"Quarterly figures " + std::to_wstring(n)), body_(body) {
    description_ = L"Subject : " + subject_;
  }
  bool HasContent() const override { return true; }
  bool WriteAsMbox(std::ostream&) override { return false; }
  bool WriteMime(std::ostream&) override { return false; }
  bool WriteToPSTMessage(pstlib::pst*, const boost::shared_ptr<pstlib::message>& message) override {
    message->set_prop(pstlib::tag_subject, &subject_);
    message->set_prop(pstlib::tag_body, &body_);
    return true;
  }

 private:
  std::wstring subject_;
  const std::wstring& body_;
};

class BenchFolder final : public AssetFolderBase {
 public:
  BenchFolder(const boost::shared_ptr<BenchStore>& store, long items, std::size_t bodyBytes)
      : AssetFolderBase(items, L"Inbox", "", store, {}), items_(items), body_(bodyBytes / 2, L'x') {
    type_ = FolderType::Mail;
  }
  long GetItemCount() const override { return items_; }
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override {
    // Asked once more after the last item, which ends the last tenth.
    if (items_ >= 10 && next_ % (items_ / 10) == 0) tenths_.push_back(std::chrono::steady_clock::now());
    if (next_ >= items_) return {};
    return boost::make_shared<AssetQueryResult>(boost::make_shared<BenchItem>(next_++, body_), 1);
  }
  // When the first item of each tenth was asked for, and the end.
  const std::vector<std::chrono::steady_clock::time_point>& Tenths() const { return tenths_; }
  void Rewind() override { next_ = 0; }
  void ReservedOperation() override {}
  bool IsSupportedFile(const std::string&) override { return false; }

 private:
  long items_;
  long next_ = 0;
  std::wstring body_;  // UTF-16 in the PST: two bytes a character
  std::vector<std::chrono::steady_clock::time_point> tenths_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  const long items = argc > 1 ? std::atol(argv[1]) : 20000;
  const std::size_t bodyBytes = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 8192;
  const bench_support::BenchTempDir temp("bench-pst-output");
  const fs::path folder = argc > 3 ? fs::path(argv[3]) : temp.Path();
  fs::create_directories(folder);

  const auto store = boost::make_shared<BenchStore>();
  const auto source = boost::make_shared<BenchFolder>(store, items, bodyBytes);
  const auto provider = boost::make_shared<OutputPSTStoreProvider>(
      folder.string(), std::vector<int>(), 0, L"Apple Mail Export");
  ExportSummary summary;

  auto start = std::chrono::steady_clock::now();
  ExportFolders(summary, {}, {source}, {}, {}, provider);
  const double exportSeconds = SecondsSince(start);
  // A folder given by the caller may already hold an "Apple Mail Export.pst".
  const fs::path written = provider->GetCurrentStore()->GetPath();
  const double fileMiB = static_cast<double>(fs::file_size(written)) / 1048576.0;

  start = std::chrono::steady_clock::now();
  const fs::path copy = written.parent_path() / "copy of the export.pst";
  fs::copy_file(written, copy, fs::copy_options::overwrite_existing);
  const double copySeconds = SecondsSince(start);

  const double bodyMiB = static_cast<double>(items) * static_cast<double>(bodyBytes) / 1048576.0;
  std::printf("export of %ld items with %zu-byte bodies: %.3f s, %.1f us per item, code %d\n",
              items, bodyBytes, exportSeconds, exportSeconds * 1e6 / static_cast<double>(items),
              summary.code);
  std::printf("  bodies %.1f MiB, file %.1f MiB: %.1f MiB/s of file written\n", bodyMiB, fileMiB,
              fileMiB / exportSeconds);
  std::printf("  copy of the file: %.3f s, %.1f MiB/s (export costs %.1fx the copy)\n", copySeconds,
              fileMiB / copySeconds, exportSeconds / copySeconds);
  const std::vector<std::chrono::steady_clock::time_point>& tenths = source->Tenths();
  if (tenths.size() > 10) {
    std::printf("  us per item in each tenth of the folder (the last one with the closing commit):");
    const double perTenth = static_cast<double>(items / 10);
    for (std::size_t i = 1; i < tenths.size(); ++i)
      std::printf(" %.1f", std::chrono::duration<double>(tenths[i] - tenths[i - 1]).count() * 1e6 / perTenth);
    std::printf("\n");
  }
  fs::remove(copy);
  return summary.code == 0 && summary.processed == items ? 0 : 1;
}
