#pragma once

namespace TobrinxMIMEEngineCommon {

// The state of one folder's import, passed into and returned from
// IAssetFolderMutable::ImportFrom by value, so that an import can go on in a
// new output file after a size split with its counts and its place kept.
struct ImportState {
  int code = 0;        // an ImportResult value
  long processed = 0;  // items ImportAsset did not fail (results 0 and 3)
  long skipped = 0;    // items ImportAsset failed (result 1)
  int status = 0;      // result of the call's last ImportAsset, 0 when it imported
                       // nothing; as input, 3 marks a call that continues after a full output
};

}  // namespace TobrinxMIMEEngineCommon
