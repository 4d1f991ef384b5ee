// The writing side of MBOXAssetFolder: the folder as a destination that
// appends the items it imports to its mbox file.

#include <sstream>

#include <boost/filesystem/path.hpp>
#include <boost/make_shared.hpp>
#include <boost/pointer_cast.hpp>

#include "engine/model/FolderType.h"
#include "engine/model/IEmailAsset.h"
#include "engine/model/ILogger.h"
#include "engine/model/ResultCodes.h"
#include "engine/model/Utf8Text.h"
#include "engine/sources/MBOXAssetFolder.h"
#include "engine/sources/MboxDestinationEntries.h"
#include "pst/util/charset_conversions.h"

namespace fs = boost::filesystem;

namespace TobrinxMIMEEngineCommon {
namespace {

const wchar_t kErrorOpeningFile[] = L"\r\nError while opening file: ";

}  // namespace

// A true return with `answer` untouched means refusal, so the caller must pass `answer` in empty.
bool MBOXAssetFolder::LookUpSubFolder(const std::wstring& name, int folderType, std::wstring& entryName,
                                      boost::shared_ptr<IAssetFolderMutable>& answer) {
  entryName = SubFolderEntryName(name);
  if (entryName.empty()) return true;
  const boost::shared_ptr<IAssetFolderMutable> existing = FindSubFolder(entryName);
  if (!existing) return false;
  // A child of the wrong type still ends the lookup with true, so no second folder is made over
  // the same directory.
  if (SubFolderTypeFits(existing->GetType(), folderType)) answer = existing;
  return true;
}

boost::shared_ptr<IAssetFolderMutable> MBOXAssetFolder::GetOrCreateSubFolder(const std::wstring& name,
                                                                             int folderType) {
  std::wstring entryName;
  boost::shared_ptr<IAssetFolderMutable> answer;
  if (LookUpSubFolder(name, folderType, entryName, answer)) return answer;

  const fs::path dir = fs::path(path_) / pstlib::WStringToMultiBytes(entryName);
  if (!EnsureDirectory(dir)) return {};
  // The safe entry name serves as both directory and folder name, so "Work" gets its messages in
  // Work/Work.mbox. shared_from_this needs this folder to be held by a shared_ptr already.
  const boost::shared_ptr<MBOXAssetFolder> child =
      boost::make_shared<MBOXAssetFolder>(dir.string(), entryName, store_, shared_from_this());
  AddSubFolder(child);
  return child;
}

ImportState MBOXAssetFolder::ImportFrom(const boost::shared_ptr<IAssetFolder>& source,
                                        const boost::shared_ptr<IProgressPresenter>& presenter,
                                        const boost::shared_ptr<ILogger>& logger,
                                        const boost::shared_ptr<ICancelable>& cancelable, ImportState) {
  // The incoming state is ignored. ImportAsset can append only while this file is open, so it is
  // opened before the loop starts.
  if (!appendFile_.IsOpen() && !appendFile_.Open(mboxFile_)) {
    if (logger) logger->Log(kErrorOpeningFile + Utf8ToWide(mboxFile_), true, true);
    ImportState failed;
    failed.code = ImportResult::Failed;
    return failed;
  }
  ImportState result;
  try {
    result = AssetFolderBase::ImportFrom(source, presenter, logger, cancelable, ImportState());
  } catch (...) {
    // The file must not stay open past this call; the exception then goes on to the caller
    // unchanged.
    appendFile_.Close();
    throw;
  }
  // Only the code is replaced when closing fails; the rest of the result stays as the loop left
  // it.
  if (!appendFile_.Close()) result.code = ImportResult::Failed;
  return result;
}

int MBOXAssetFolder::ImportAsset(const boost::shared_ptr<IAsset>& item, const boost::shared_ptr<IProgressPresenter>&,
                                 const boost::shared_ptr<ILogger>&, const boost::shared_ptr<ICancelable>&) {
  // The cast gives null both for a missing item and for one that is not mail, so one test covers
  // both.
  const boost::shared_ptr<IEmailAsset> mail = boost::dynamic_pointer_cast<IEmailAsset>(item);
  if (!mail || !mail->HasContent()) return ImportAssetResult::NotImported;
  // The entry is made whole in memory first, so that a failed write can be
  // taken back from the file.
  std::ostringstream entry;
  // The stream is tested as well, because WriteAsMbox can answer true although a write to the
  // stream failed.
  if (!mail->WriteAsMbox(entry) || !entry) return ImportAssetResult::NotImported;
  return appendFile_.Append(entry.str()) ? ImportAssetResult::Imported : ImportAssetResult::NotImported;
}

}  // namespace TobrinxMIMEEngineCommon
