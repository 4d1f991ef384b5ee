#include "engine/model/ExportFolders.h"

#include <exception>
#include <functional>
#include <string>

#include "engine/model/FailureReason.h"
#include "engine/model/FolderType.h"
#include "engine/model/IAssetFolderMutable.h"
#include "engine/model/IAssetStore.h"
#include "engine/model/ImportState.h"
#include "engine/model/NextFolderReadAhead.h"
#include "engine/model/ResultCodes.h"
#include "engine/model/Utf8Text.h"

// The log of a run, as both outputs receive it ("both": brief report and
// detailed log; "file": detailed log only; rules are 70 characters):
//
//   per change of store   "#" rule, "Processing content from : <store path>", "#" rule  (both)
//   per folder            "=" rule (file), "Started processing Folder: <name>[<count>]" (both),
//                         "=" rule (file), one block per item written by the import loop (file),
//                         "-" rule and "Finished processing Folder: <name>" (file),
//                         "Processed Item Count: ", "Skipped Item Count: " when above 0,
//                         "Saved As: <destination full name>" (both), an empty line (both)
//   at the end            "*" rule, "Total Number Of Items processed: ", "Total Number Of
//                         Items skipped: " when above 0 (both), "Output Saved in: " (file),
//                         the outcome line and the "*" rule (both)
//
// Failures replace a folder's footer with "Failed to map this folder." or
// "Unknown error occurred during conversion.", each followed by a line
// "Reason: " that says what failed (both).

namespace TobrinxMIMEEngineCommon {
namespace {

const std::size_t kRuleLength = 70;

std::wstring Rule(wchar_t c) { return std::wstring(kRuleLength, c); }

const wchar_t kFailedToMap[] = L"\r\nFailed to map this folder.";
const wchar_t kUnknownError[] = L"\r\nUnknown error occurred during conversion.";
const wchar_t kFolderEnd[] = L"\r\n\r\n";
const wchar_t kReason[] = L"\r\nReason: ";
// A provider that answers no folder gives no reason of its own.
const wchar_t kNoDestination[] =
    L"the output file has no folder for it (no top folder, or a folder of that name and another type)";

std::wstring OutcomeText(int code) {
  switch (code) {
    case ImportResult::CompletedSuccessfully:
      return L"\r\nOperation completed successfully.";
    case ImportResult::Aborted:
      return L"\r\nOperation aborted.";
    case ImportResult::CompletedWithErrors:
      return L"\r\nOperation completed with acceptable errors. Please see detailed log repot.";
    default:
      return L"\r\nOperation failed.";
  }
}

bool IsExported(int folderType) {
  return folderType == FolderType::Mail || folderType == FolderType::Contacts ||
         folderType == FolderType::Calendar;
}

// One call of ExportFolders.
class ExportRun {
 public:
  ExportRun(ExportSummary& summary, const boost::shared_ptr<IProgressPresenter>& presenter,
            const boost::shared_ptr<ILogger>& logger,
            const boost::shared_ptr<ICancelable>& cancelable,
            const boost::shared_ptr<IOutputStoreProvider>& provider)
      : summary_(summary),
        presenter_(presenter),
        logger_(logger),
        cancelable_(cancelable),
        provider_(provider) {}

  void Run(const std::vector<boost::shared_ptr<IAssetFolder>>& folders) {
    summary_ = ExportSummary();
    try {
      Announce(folders);
      for (std::size_t i = 0; i < folders.size(); ++i) {
        if (summary_.code == ImportResult::Failed) break;
        const NextFolderReadAhead nextReadAhead(ReadingAheadOf(NextExported(folders, i)));
        if (!ExportFolder(folders[i])) break;
      }
    } catch (...) {
      Fail(kUnknownError, FailureReason(std::current_exception()));
    }
    StopReadingAhead();
    LogSummary();
    FlushLog();
  }

 private:
  // Counts the folders that take part and their total weight.
  void Announce(const std::vector<boost::shared_ptr<IAssetFolder>>& folders) {
    long total = 0;
    for (const boost::shared_ptr<IAssetFolder>& folder : folders) {
      if (!folder || folder->GetType() == FolderType::Generic) continue;
      ++folderCount_;
      total += folder->GetItemCount();
    }
    if (presenter_) presenter_->SetOverallTotal(total);
  }

  // The exported folder after folders[index], or empty. Never the folder at
  // index itself, listed again: rewinding it would drop the items it reads.
  static boost::shared_ptr<IAssetFolder> NextExported(const std::vector<boost::shared_ptr<IAssetFolder>>& folders,
                                                      std::size_t index) {
    for (std::size_t next = index + 1; next < folders.size(); ++next)
      if (folders[next] && IsExported(folders[next]->GetType()))
        return folders[next] == folders[index] ? boost::shared_ptr<IAssetFolder>() : folders[next];
    return {};
  }

  // Rewinds the folder and starts its read-ahead, remembering it: its export
  // then begins without a rewind. Only a hint: a failure leaves the folder
  // to its own rewind, which raises it where it belongs.
  std::function<void()> ReadingAheadOf(const boost::shared_ptr<IAssetFolder>& folder) {
    if (!folder) return {};
    return [this, folder] {
      try {
        folder->Rewind();
        folder->ReadAhead();
        readingAhead_ = folder;
      } catch (...) {
      }
    };
  }

  // Lets go of what a folder read ahead without being exported holds.
  void StopReadingAhead() {
    const boost::shared_ptr<IAssetFolder> folder = std::move(readingAhead_);
    try {
      if (folder) folder->Rewind();
    } catch (...) {
    }
  }

  // Exports one folder; false when the run must end at once (cancel).
  bool ExportFolder(const boost::shared_ptr<IAssetFolder>& folder) {
    if (!folder) return true;
    // A folder read ahead stays so until its import starts: a folder that is
    // not imported after all has its reading stopped with the next one's.
    const bool readAhead = folder == readingAhead_;
    if (!readAhead) StopReadingAhead();
    try {
      if (!Begin(folder)) return true;
    } catch (...) {
      Fail(kUnknownError, FailureReason(std::current_exception()));
      EndFolder();
      return true;
    }

    std::wstring reason;
    boost::shared_ptr<IAssetFolderMutable> dest = Destination(folder, reason);
    if (!dest) {
      Fail(kFailedToMap, reason);
      EndFolder();
      return true;
    }

    ImportState result;
    try {
      readingAhead_.reset();
      if (!readAhead) folder->Rewind();
      ImportState fresh;
      fresh.code = ImportResult::Failed;
      result = dest->ImportFrom(folder, presenter_, logger_, cancelable_, fresh);
      while (result.code == ImportResult::CompletedWithErrors &&
             result.status == ImportAssetResult::ImportedOutputFull) {
        dest = provider_->GetDestinationFolder(folder);
        if (!dest) {
          Fail(kFailedToMap, kNoDestination);
          EndFolder();
          return true;
        }
        result = dest->ImportFrom(folder, presenter_, logger_, cancelable_, result);
        // The split alone is no error.
        if (result.status == ImportAssetResult::Imported &&
            result.code == ImportResult::CompletedWithErrors && result.skipped == 0)
          result.code = ImportResult::CompletedSuccessfully;
      }
      summary_.processed += result.processed;
      summary_.skipped += result.skipped;
      LogFolderFooter(*folder, result, *dest);
    } catch (...) {
      Fail(kUnknownError, FailureReason(std::current_exception()));
      EndFolder();
      return true;
    }

    switch (result.code) {
      case ImportResult::CompletedWithErrors:
        summary_.code = ImportResult::CompletedWithErrors;
        break;
      case ImportResult::Failed:
        summary_.code = ImportResult::Failed;
        break;
      case ImportResult::Aborted:
        Both(kFolderEnd);
        summary_.code = ImportResult::Aborted;
        FlushLog();
        return false;
      default:
        break;
    }
    EndFolder();
    return true;
  }

  // Shows the folder, logs its headers; false for a folder that is passed over.
  bool Begin(const boost::shared_ptr<IAssetFolder>& folder) {
    const boost::shared_ptr<IAssetStore> store = folder->GetStore();
    if (presenter_ && store) presenter_->SetFilePath(Utf8ToWide(store->GetPath()));
    if (!IsExported(folder->GetType())) return false;

    if (store != previousStore_) {
      previousStore_ = store;
      if (store) LogStoreHeader(*store);
    }
    LogFolderHeader(*folder);
    ++folderIndex_;
    if (presenter_)
      presenter_->SetOverallFoldersLabel(L"Overall: Folders [ " + std::to_wstring(folderIndex_) +
                                         L" / " + std::to_wstring(folderCount_) + L" ]");
    return true;
  }

  // The provider's destination; empty, with `reason` said, when it has none
  // or fails.
  boost::shared_ptr<IAssetFolderMutable> Destination(const boost::shared_ptr<IAssetFolder>& folder,
                                                     std::wstring& reason) {
    boost::shared_ptr<IAssetFolderMutable> dest;
    try {
      if (provider_) dest = provider_->GetDestinationFolder(folder);
    } catch (...) {
      reason = FailureReason(std::current_exception());
      return {};
    }
    if (!dest) reason = kNoDestination;
    return dest;
  }

  void LogStoreHeader(const IAssetStore& store) {
    Both(Rule(L'#') + L"\r\n");
    Both(L"Processing content from : " + Utf8ToWide(store.GetPath()));
    Both(L"\r\n" + Rule(L'#') + L"\r\n");
  }

  void LogFolderHeader(const IAssetFolder& folder) {
    File(L"\r\n" + Rule(L'='));
    std::wstring started = L"\r\nStarted processing Folder: " + folder.GetName();
    if (folder.GetCount() != -1) started += L"[" + std::to_wstring(folder.GetCount()) + L"]";
    Both(started);
    File(L"\r\n" + Rule(L'=') + L"\r\n");
  }

  void LogFolderFooter(const IAssetFolder& folder, const ImportState& result,
                       const IAssetFolder& dest) {
    File(L"\r\n" + Rule(L'-'));
    File(L"\r\nFinished processing Folder: " + folder.GetName());
    Both(L"\r\nProcessed Item Count: " + std::to_wstring(result.processed));
    if (result.skipped > 0)
      Both(L"\r\nSkipped Item Count: " + std::to_wstring(result.skipped) +
           L" (Please contact our Support Team for assistance.)");
    Both(L"\r\nSaved As: " + dest.GetFullName());
  }

  void LogSummary() {
    if (!logger_) return;
    std::wstring outputPath;
    try {
      if (provider_) outputPath = Utf8ToWide(provider_->GetOutputPath());
    } catch (...) {
      Fail(kUnknownError, FailureReason(std::current_exception()));
    }
    try {
      Both(L"\r\n" + Rule(L'*') + L"\r\n");
      Both(L"Total Number Of Items processed: " + std::to_wstring(summary_.processed));
      if (summary_.skipped > 0)
        Both(L"\r\nTotal Number Of Items skipped: " + std::to_wstring(summary_.skipped) +
             L" (Please contact our Support Team for assistance)");
      File(L"\r\nOutput Saved in: " + outputPath);
      Both(OutcomeText(summary_.code));
      Both(L"\r\n" + Rule(L'*') + L"\r\n");
    } catch (...) {
      summary_.code =
          ImportResult::Failed;  // the logger itself failed; nothing more can be written
    }
  }

  // Ends the run as failed with `text` in both outputs, and the reason when
  // there is one.
  void Fail(const wchar_t* text, const std::wstring& reason) {
    summary_.code = ImportResult::Failed;
    try {
      Both(text);
      if (!reason.empty()) Both(kReason + reason);
    } catch (...) {
    }
  }

  // The empty line that closes a folder; the log is flushed so that a later
  // crash loses nothing of the folders before.
  void EndFolder() {
    try {
      Both(kFolderEnd);
    } catch (...) {
      summary_.code = ImportResult::Failed;
    }
    FlushLog();
  }

  void FlushLog() {
    if (!logger_) return;
    try {
      logger_->Flush();
    } catch (...) {
      summary_.code = ImportResult::Failed;
    }
  }

  void Both(const std::wstring& text) {
    if (logger_) logger_->Log(text, true, true);
  }
  void File(const std::wstring& text) {
    if (logger_) logger_->Log(text, false, true);
  }

  ExportSummary& summary_;
  const boost::shared_ptr<IProgressPresenter> presenter_;
  const boost::shared_ptr<ILogger> logger_;
  const boost::shared_ptr<ICancelable> cancelable_;
  const boost::shared_ptr<IOutputStoreProvider> provider_;
  boost::shared_ptr<IAssetStore> previousStore_;  // store of the last folder exported
  long long folderCount_ = 0;                     // folders that are not containers
  long long folderIndex_ = 0;                     // folders begun so far
  boost::shared_ptr<IAssetFolder> readingAhead_;  // rewound and reading ahead, not yet exported
};

}  // namespace

void ExportFolders(ExportSummary& summary, const boost::shared_ptr<IProgressPresenter>& presenter,
                   const std::vector<boost::shared_ptr<IAssetFolder>>& folders,
                   const boost::shared_ptr<ILogger>& logger,
                   const boost::shared_ptr<ICancelable>& cancelable,
                   const boost::shared_ptr<IOutputStoreProvider>& provider) {
  ExportRun(summary, presenter, logger, cancelable, provider).Run(folders);
}

}  // namespace TobrinxMIMEEngineCommon
