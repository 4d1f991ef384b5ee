// Cuts arbitrary bytes as the mbox file of an exported mailbox package into
// items, as the folder cursor does, and writes each item back in its mbox and
// MIME forms; the same file is also cut with a small size limit, so that
// messages are walked over without being kept, and read line by line.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/IAssetQueryResult.h"
#include "engine/sources/AppleMailArchiveAssetFolder.h"
#include "engine/sources/MBOXEmailAsset.h"
#include "engine/sources/MboxFormat.h"
#include "engine/sources/MboxMessageReader.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

using namespace TobrinxMIMEEngineCommon;

const unsigned long long kSmallLimit = 200;

void CutAsThePackageFolder(const std::string& packageStem) {
  const auto folder = boost::make_shared<AppleMailArchiveAssetFolder>(
      packageStem, L"Box", boost::weak_ptr<IAssetStoreMutable>(), boost::shared_ptr<IAssetFolder>());
  folder->GetItemCount();
  while (const boost::shared_ptr<IAssetQueryResult> next = folder->GetNextAsset()) {
    next->GetWeight();
    const boost::shared_ptr<IAsset> item = next->GetAsset();
    item->GetDescription();
    const auto mail = boost::dynamic_pointer_cast<MBOXEmailAsset>(item);
    if (!mail || !mail->HasContent()) continue;
    std::ostringstream mbox, mime;
    mail->WriteAsMbox(mbox);
    mail->WriteMime(mime);
  }
}

void CutWithSmallLimit(const std::string& path) {
  MboxMessageReader reader(path, kSmallLimit);
  std::vector<char> bytes;
  unsigned long long size = 0;
  while (reader.Next(bytes, size) != MboxMessageReader::kEnd) {
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> line;
  while (in) ReadMboxLine(in, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stem = fuzz::ScratchDir() + "/Box";
  boost::filesystem::create_directories(stem + ".mbox");
  const std::string path = stem + ".mbox/mbox";
  fuzz::WriteFileBytes(path, data, size);
  CutAsThePackageFolder(stem);
  CutWithSmallLimit(path);
  return 0;
}
