/*
 * Takes one conversion from a chosen folder to a result code and a brief text. The folder made by
 * CreateOutputFolder feeds LogFilePath, whose path opens the logger that Run hands to the export
 * driver with a PST provider. Run must come before CloseLog, since it needs the logger.
 */
#include "ui/ExportRun.h"

#include <boost/filesystem/operations.hpp>

#include "engine/model/ExportFolders.h"
#include "engine/model/PathHelpers.h"
#include "engine/model/TobrinxLogger.h"
#include "engine/output/OutputPSTStoreProvider.h"

using namespace TobrinxMIMEEngineCommon;
namespace fs = boost::filesystem;

namespace {
const wchar_t kOutputFolderName[] = L"Exported PST Files";
const char kLogFileName[] = "Detailed Log Report.txt";
const wchar_t kOutputBaseName[] = L"Apple Mail Export";
}  // namespace

std::string CreateOutputFolder(const std::string& chosenFolder) {
  const std::string folder = MakeUniquePath(chosenFolder, kOutputFolderName, L"");
  // Makes one level only, so chosenFolder must already exist.
  fs::create_directory(folder);
  return folder;
}

std::string LogFilePath(const std::string& outputFolder) {
  return (fs::path(outputFolder) / kLogFileName).string();
}

ExportRun::ExportRun(const std::string& logPath) : logger_(new TobrinxLogger(logPath)) {}

ExportRun::~ExportRun() = default;

int ExportRun::Run(const boost::shared_ptr<IProgressPresenter>& presenter,
                   const std::vector<boost::shared_ptr<IAssetFolder>>& folders,
                   const boost::shared_ptr<ICancelable>& cancelable, const std::string& outputFolder,
                   const ExportOutputOptions& options) {
  boost::shared_ptr<IOutputStoreProvider> provider(new OutputPSTStoreProvider(
      outputFolder, options.mergeTypes, options.sizeLimit, kOutputBaseName, options.templatePath));
  ExportSummary summary;
  ExportFolders(summary, presenter, folders, logger_, cancelable, provider);
  // Copied whatever the result code, so the text outlives the logger; if ExportFolders throws,
  // brief_ keeps its former value.
  brief_ = logger_->GetBriefReport();
  return summary.code;
}

const std::wstring& ExportRun::BriefReport() const {
  return brief_;
}

void ExportRun::CloseLog() {
  // Drops this object's share; the logger is destroyed once no other holder remains.
  logger_.reset();
}
