#pragma once

namespace TobrinxMIMEEngineCommon {

// The result of one export run (ExportFolders).
struct ExportSummary {
  int code = 0;        // an ImportResult value; decides the report's title
  long processed = 0;  // sum of the folders' processed counts
  long skipped = 0;    // sum of the folders' skipped counts
  int status = 0;      // always 0
};

}  // namespace TobrinxMIMEEngineCommon
