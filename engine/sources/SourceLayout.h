#pragma once

namespace TobrinxMIMEEngineCommon {

// What a chosen source folder holds, as the source loading picks its store.
enum class SourceLayout : int {
  ExportedMailbox = 0,    // a folder of exported .mbox packages
  AppleMailV1 = 1,        // Apple Mail data folder, older layout
  AppleMailV2 = 2,        // Apple Mail data folder, newer layout
  AppleMailV2Folder = 3,  // set only by the source loading: the folder holds "V2"
  Unknown = 4,
};

}  // namespace TobrinxMIMEEngineCommon
