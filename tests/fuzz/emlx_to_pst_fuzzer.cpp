// Takes arbitrary bytes as an .emlx file with its .emlxpart files (input form
// in tests/fuzz/emlx_input.h) through the whole road of a message: read,
// parsed, repaired, imported into a folder of a new output PST copied from
// the template, committed, and the file then read back whole with a fresh
// database (tests/fuzz/pst_walk.h).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <boost/filesystem/operations.hpp>
#include <boost/make_shared.hpp>

#include "engine/model/AssetFolderBase.h"
#include "engine/model/AssetQueryResult.h"
#include "engine/model/FolderType.h"
#include "engine/model/ImportState.h"
#include "engine/model/ResultCodes.h"
#include "engine/output/PSTAssetStore.h"
#include "engine/sources/EMLXEmailAsset.h"
#include "tests/fuzz/emlx_input.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tests/fuzz/pst_walk.h"
#include "tools/template_generator/template_builder.h"

namespace {

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

// A mail folder holding one item.
class OneItemFolder final : public AssetFolderBase {
 public:
  explicit OneItemFolder(const boost::shared_ptr<IAsset>& item)
      : AssetFolderBase(1, L"Source", std::string(), boost::weak_ptr<IAssetStoreMutable>(),
                        boost::shared_ptr<IAssetFolder>()),
        item_(item) {
    type_ = FolderType::Mail;
  }
  long GetItemCount() const override { return 1; }
  boost::shared_ptr<IAssetQueryResult> GetNextAsset() override {
    if (given_) return {};
    given_ = true;
    return boost::make_shared<AssetQueryResult>(item_, 1);
  }
  void Rewind() override { given_ = false; }
  void ReservedOperation() override {}
  bool IsSupportedFile(const std::string&) override { return false; }

 private:
  boost::shared_ptr<IAsset> item_;
  bool given_ = false;
};

const std::string& TemplatePath() {
  static const std::string* const path = [] {
    const std::string* made = new std::string(fuzz::ScratchDir() + "/Template.bin");
    template_generator::build_template(*made, template_generator::pst_variant::unicode);
    return made;
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& templatePath = TemplatePath();
  const fs::path dir = fs::path(fuzz::ScratchDir()) / "input";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const boost::shared_ptr<EMLXEmailAsset> item = EMLXEmailAsset::Read(fuzz::WriteEmlxInput(dir.string(), data, size));

  const std::string output = (dir / "out.pst").string();
  {
    const auto store = boost::make_shared<PSTAssetStore>(output, L"out.pst", 0, templatePath);
    if (store->Load({}, {}, {}, true, false) != LoadResult::Loaded || !store->GetRootFolderMutable())
      std::abort();
    const boost::shared_ptr<IAssetFolderMutable> inbox =
        store->GetRootFolderMutable()->GetOrCreateSubFolder(L"Inbox", FolderType::Mail);
    ImportState fresh;
    fresh.code = ImportResult::Failed;
    inbox->ImportFrom(boost::make_shared<OneItemFolder>(item), {}, {}, {}, fresh);
    store->Close({}, {});
  }
  fuzz::PstWalkCounts counts;
  // What was written reads back whole, the message included.
  const unsigned long messages = item->HasContent() ? 1 : 0;
  if (!fuzz::WalkPstFile(output, counts) || counts.failures != 0 || counts.messages - counts.attachedMessages != messages)
    std::abort();
  return 0;
}
