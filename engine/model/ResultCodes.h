#pragma once

namespace TobrinxMIMEEngineCommon {

// Results of IAssetStore::Load.
namespace LoadResult {
enum Value : int {
  Loaded = 0,
  Cancelled = 1,
  Failed = 2,  // for example the store's file is missing
};
}  // namespace LoadResult

// Results of IAssetFolderMutable::ImportAsset.
namespace ImportAssetResult {
enum Value : int {
  Imported = 0,
  NotImported = 1,         // the item is counted as skipped
  ImportedOutputFull = 3,  // imported, and the output file has reached its size limit
};
}  // namespace ImportAssetResult

// Codes of an ImportState and of an ExportSummary.
namespace ImportResult {
enum Value : int {
  CompletedSuccessfully = 0,
  Aborted = 1,  // the user cancelled
  Failed = 2,
  CompletedWithErrors = 3,  // some items were skipped (or, inside a folder, its output filled up)
};
}  // namespace ImportResult

}  // namespace TobrinxMIMEEngineCommon
