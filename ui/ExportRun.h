// The engine's side of one conversion run, in plain C++ (Boost.Filesystem
// stays out of the Objective-C++ files): the output folder, the log, the
// logger and the provider around one call of the export driver.
#pragma once
#include <string>
#include <vector>
#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetFolder.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

namespace TobrinxMIMEEngineCommon {
class TobrinxLogger;
}

// Makes "Exported PST Files" in the folder (" (1)", " (2)" ... while taken)
// and returns its UTF-8 path. File-system errors pass out as
// boost::filesystem::filesystem_error.
std::string CreateOutputFolder(const std::string& chosenFolder);
// "Detailed Log Report.txt" in the output folder.
std::string LogFilePath(const std::string& outputFolder);

// What the provider is given besides the output folder.
struct ExportOutputOptions {
  std::vector<int> mergeTypes;  // FolderType values, in order
  long sizeLimit = 0;           // bytes; 0 means no limit
  std::string templatePath;     // empty: the engine's own lookup of "Template.bin"
};

class ExportRun {
 public:
  // Creates (or empties) the log file.
  explicit ExportRun(const std::string& logPath);
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;
  // Runs the export driver once into the output folder; returns its result code.
  int Run(const boost::shared_ptr<TobrinxMIMEEngineCommon::IProgressPresenter>& presenter,
          const std::vector<boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>>& folders,
          const boost::shared_ptr<TobrinxMIMEEngineCommon::ICancelable>& cancelable,
          const std::string& outputFolder, const ExportOutputOptions& options);
  const std::wstring& BriefReport() const;
  // Closes the log file; the brief report stays readable.
  void CloseLog();

 private:
  boost::shared_ptr<TobrinxMIMEEngineCommon::TobrinxLogger> logger_;
  std::wstring brief_;  // kept once the log is closed
};
