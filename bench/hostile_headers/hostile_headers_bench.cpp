// Time of hostile header forms through the whole conversion, at two sizes
// each, beside an ordinary message of the same size: the time must grow with
// the size (linear), not with its square.
//   bench_hostile_headers [WORK_DIR]
// Each message is the only .emlx of an older-layout source in WORK_DIR
// (default: a fresh folder in the system's temporary folder, removed at the
// end) and is converted alone by the export driver into a PST of the shipped
// template; the time covers reading, parsing, repairing, converting and
// committing the file. Rounds alternate the messages; the best of 3 is shown.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/ExportFolders.h"
#include "engine/model/ExportSummary.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "platform/resources.h"
#include "platform/utf8_paths.h"

namespace fs = boost::filesystem;
using namespace TobrinxMIMEEngineCommon;

namespace {

const int kRounds = 3;

struct Sample {
  std::string name;
  std::string message;
};

std::string DuplicateTo(size_t lines) {
  std::string text = "From: a@example.com\r\nSubject: duplicate To lines\r\n";
  for (size_t i = 0; i < lines; ++i) text += "To: user" + std::to_string(i) + "@example.com\r\n";
  return text + "\r\nbody\r\n";
}

std::string UnclosedWords(size_t bytes) {
  std::string name;
  while (name.size() < bytes) name += "=?a?Q?x";
  return "From: \"" + name + "\" <a@example.com>\r\nTo: b@example.com\r\n"
         "Subject: unclosed encoded words\r\n\r\nbody\r\n";
}

// An attached message not marked as an attachment is not repaired: its
// address fields reach the kit's list reader as they stand.
std::string ColonsInAttachedMessage(size_t bytes) {
  const std::string to = std::string(bytes / 2, 'x') + "@example.com" + std::string(bytes / 2, ':');
  return "From: a@example.com\r\nTo: b@example.com\r\nSubject: colons after an address\r\n"
         "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n"
         "From: c@example.com\r\nTo: " + to + "\r\nSubject: inner\r\n\r\nbody\r\n--b--\r\n";
}

std::string Ordinary(size_t bytes) {
  std::string body;
  while (body.size() < bytes) body += "An ordinary line of text in an ordinary body.\r\n";
  return "From: a@example.com\r\nTo: b@example.com\r\nSubject: ordinary\r\n\r\n" + body;
}

void WriteEmlx(const fs::path& file, const std::string& message) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file.string(), std::ios::binary);
  out << message.size() << "\n" << message << "<?xml version=\"1.0\"?><plist><dict></dict></plist>\n";
}

double ConvertAlone(const fs::path& source, const fs::path& output) {
  fs::remove_all(output);
  fs::create_directories(output);
  const auto start = std::chrono::steady_clock::now();
  const auto store = boost::make_shared<AppleMailDBStoreV1>(source.string(), L"Apple Mail Database");
  store->Load({}, {}, {}, false, true);
  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  std::function<void(const boost::shared_ptr<IAssetFolder>&)> collect = [&](const boost::shared_ptr<IAssetFolder>& f) {
    folders.push_back(f);
    for (const auto& child : f->GetSubFolders()) collect(child);
  };
  collect(store->GetRootFolder());
  const auto provider = boost::make_shared<OutputPSTStoreProvider>(output.string(), std::vector<int>(), 0,
                                                                   L"Apple Mail Export",
                                                                   platform::ResourcePath("Template.bin"));
  ExportSummary summary;
  ExportFolders(summary, {}, folders, {}, {}, provider);
  if (provider->GetCurrentStore()) provider->GetCurrentStore()->Close({}, {});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (summary.code != 0) std::fprintf(stderr, "conversion of %s ended with code %d\n", source.c_str(), summary.code);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  const bool ownWork = argc < 2;
  const fs::path work =
      ownWork ? fs::temp_directory_path() / fs::unique_path("hostile-headers-%%%%%%") : fs::path(argv[1]);
  const std::vector<Sample> samples = {
      {"20,000 To lines", DuplicateTo(20000)},       {"40,000 To lines", DuplicateTo(40000)},
      {"200 KB unclosed words", UnclosedWords(200 << 10)}, {"400 KB unclosed words", UnclosedWords(400 << 10)},
      {"400 KB attached colons", ColonsInAttachedMessage(400 << 10)},
      {"800 KB attached colons", ColonsInAttachedMessage(800 << 10)},
      {"ordinary 530 KB", Ordinary(530 << 10)},       {"ordinary 1 MB", Ordinary(1 << 20)},
  };
  for (size_t i = 0; i < samples.size(); ++i)
    WriteEmlx(work / std::to_string(i) / "Acct/Inbox.mbox/Messages/1.emlx", samples[i].message);
  std::vector<double> best(samples.size(), 1e9);
  for (int round = 0; round < kRounds; ++round) {
    for (size_t i = 0; i < samples.size(); ++i)
      best[i] = std::min(best[i], ConvertAlone(work / std::to_string(i), work / ("out" + std::to_string(i))));
  }
  std::printf("%-24s %10s %8s\n", "message", "bytes", "seconds");
  for (size_t i = 0; i < samples.size(); ++i)
    std::printf("%-24s %10zu %8.3f\n", samples[i].name.c_str(), samples[i].message.size(), best[i]);
  if (ownWork) fs::remove_all(work);
  return 0;
}
