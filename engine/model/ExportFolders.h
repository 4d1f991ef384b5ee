#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/model/ExportSummary.h"
#include "engine/model/IAssetFolder.h"
#include "engine/model/ICancelable.h"
#include "engine/model/ILogger.h"
#include "engine/model/IOutputStoreProvider.h"
#include "engine/model/IProgressPresenter.h"

namespace TobrinxMIMEEngineCommon {

// Runs one export: every mail, contacts or calendar folder of `folders`, in
// order, is imported into the destination the provider gives for it, and
// continued into the next output file when the current one fills up. Writes
// the brief report and the detailed log through `logger` and fills `summary`.
// Presenter, logger and cancel object may be empty. Never throws: any failure
// ends the run as failed (code 2), with the summary still logged.
void ExportFolders(ExportSummary& summary, const boost::shared_ptr<IProgressPresenter>& presenter,
                   const std::vector<boost::shared_ptr<IAssetFolder>>& folders,
                   const boost::shared_ptr<ILogger>& logger,
                   const boost::shared_ptr<ICancelable>& cancelable,
                   const boost::shared_ptr<IOutputStoreProvider>& provider);

}  // namespace TobrinxMIMEEngineCommon
