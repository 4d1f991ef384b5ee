// Reads arbitrary bytes as an .emlx file with its .emlxpart files, through
// the item the folder cursor makes of it: byte count, message, property list,
// parse, repair, the parts filled in, the description.
// Input: see tests/fuzz/emlx_input.h.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "engine/sources/EMLXEmailAsset.h"
#include "tests/fuzz/emlx_input.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ClearScratch();

  const boost::shared_ptr<TobrinxMIMEEngineCommon::EMLXEmailAsset> item =
      TobrinxMIMEEngineCommon::EMLXEmailAsset::Read(fuzz::WriteEmlxInput(fuzz::ScratchDir(), data, size));
  item->GetDescription();
  item->GetFileName();
  std::ostringstream mbox, mime;
  if (item->HasContent()) {
    item->WriteAsMbox(mbox);
    item->WriteMime(mime);
  }
  return 0;
}
