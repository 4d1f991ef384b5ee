#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/model/ExportFolders.h"
#include "engine/model/FolderType.h"
#include "engine/model/TobrinxLogger.h"
#include "engine/model/Utf8Text.h"
#include "engine/output/OutputPSTStoreProvider.h"
#include "engine/output/TemplateCopy.h"
#include "pst/ndb/file.h"
#include "pst/util/charset_conversions.h"
#include "tests/engine/output/OutputFixtures.h"
#include "tests/support/private_tmpfs.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_paths.h"

// Whole exports whose output folder lies on another file system, on one too
// small for the template, and on one that fills up in the middle of a run.
// Each runs on a private tmpfs where this process may mount one, and
// otherwise in a plain folder with the fault the tmpfs would give injected.

namespace {

using namespace TobrinxMIMEEngineCommon;
using namespace output_test;
namespace fs = boost::filesystem;

const wchar_t kBaseName[] = L"Apple Mail Export";
const char kLogName[] = "Detailed Log Report.txt";
const char kPstName[] = "Apple Mail Export.pst";

std::string Bytes(const fs::path& path) {
  std::ifstream in(path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

std::string Narrow(const std::wstring& text) { return pstlib::WStringToMultiBytes(text); }

std::vector<std::wstring> Subjects(const std::wstring& prefix, int count) {
  std::vector<std::wstring> subjects;
  for (int n = 1; n <= count; ++n) subjects.push_back(prefix + L" " + std::to_wstring(n));
  return subjects;
}

// A source of three folders: Small (3 small items), Big (6 items each with a
// body larger than the template, committed as it is written), Later (2).
struct Source {
  boost::shared_ptr<SourceStore> store = boost::make_shared<SourceStore>(L"Apple Mail");
  boost::shared_ptr<SourceFolder> root = boost::make_shared<SourceFolder>(L"Mail", FolderType::Generic, store);
  std::vector<boost::shared_ptr<IAssetFolder>> folders;

  Source() {
    store->SetRoot(root);
    Add(L"Small", 3, ItemAction::Convert);
  }
  void Add(const std::wstring& name, int items, ItemAction action) {
    const auto folder = AddSourceFolder(root, name, FolderType::Mail);
    std::map<int, ItemAction> actions;
    for (int i = 1; i <= items; ++i) actions[i] = action;
    folder->AddItems(name, items, actions);
    folders.push_back(folder);
  }
};

// One run as the application makes it: the PST files and the detailed log
// in the output folder.
struct RunOutcome {
  ExportSummary summary;
  std::wstring brief;
  std::wstring log;  // the log file read back after the run
};

RunOutcome ExportInto(const fs::path& output, const Source& source,
               const boost::shared_ptr<IProgressPresenter>& presenter = {}) {
  RunOutcome run;
  {
    const auto logger = boost::make_shared<TobrinxLogger>((output / kLogName).string());
    const auto provider = boost::make_shared<OutputPSTStoreProvider>(output.string(), std::vector<int>(), 0,
                                                                     kBaseName, UnicodeTemplate());
    ExportFolders(run.summary, presenter, source.folders, logger, {}, provider);
    run.brief = logger->GetBriefReport();
  }
  run.log = Utf8ToWide(Bytes(output / kLogName));
  return run;
}

// Keeps a copy of a PST written on the tmpfs where the outside checker of
// test-output finds it.
void Keep(const fs::path& pst, const fs::path& keptDir) {
  fs::create_directories(keptDir);
  std::ofstream((keptDir / pst.filename()).string(), std::ios::binary) << Bytes(pst);
}

struct CopyFaultsArmed {
  explicit CopyFaultsArmed(const TemplateCopyFaults& faults) { SetTemplateCopyFaults(faults); }
  ~CopyFaultsArmed() { SetTemplateCopyFaults(TemplateCopyFaults()); }
};

// Arms a full disk for the PST file's next write when a folder's import
// begins, as a disk that fills up in that folder would.
class FullDiskAtFolder final : public IProgressPresenter {
 public:
  explicit FullDiskAtFolder(const std::wstring& folder) : label_(L"Folder: " + folder) {}
  ~FullDiskAtFolder() {
    pstlib::file::fail_nth_write(0);
    pstlib::file::set_injected_write_errno(0);
  }
  void SetCurrentTotal(long) override {}
  void SetOverallTotal(long) override {}
  void Advance(long) override {}
  void SetCurrentLabel(const std::wstring& label) override {
    if (label != label_) return;
    pstlib::file::set_injected_write_errno(ENOSPC);
    pstlib::file::fail_nth_write(1);
  }
  void SetOverallFoldersLabel(const std::wstring&) override {}
  void SetMessage(const std::wstring&) override {}
  void SetFilePath(const std::wstring&) override {}

 private:
  std::wstring label_;
};

TEST(OutputOnAnotherDisk, ExportsIntoIt) {
  const fs::path dir(test_support::OutputDir("engine/output/other_disk"));
  Source source;
  source.Add(L"Later", 2, ItemAction::Convert);
  const auto exportInto = [&](const fs::path& output) {
    const RunOutcome run = ExportInto(output, source);
    EXPECT_EQ(run.summary.code, 0) << Narrow(run.brief);
    EXPECT_EQ(run.summary.processed, 5);
    const fs::path pst = output / kPstName;
    const PstTree tree = ReadPstTree(pst.string());
    EXPECT_EQ(tree.folders.at(L"Small").subjects, Subjects(L"Small", 3));
    EXPECT_EQ(tree.folders.at(L"Later").subjects, Subjects(L"Later", 2));
    EXPECT_EQ(CheckWithOutsideTools(pst.string()), "");
    Keep(pst, dir / "kept");
  };
  if (test_support::RunWithPrivateTmpfs((dir / "disk").string(), 64u << 20, [&] { exportInto(dir / "disk"); }))
    return;
  // The copy as it goes where the kernel's copy is refused.
  const CopyFaultsArmed armed({EXDEV, 0, 0});
  exportInto(test_support::OutputDir("engine/output/other_disk_hooked"));
}

// No room for the template: the folder cannot be mapped, the log says why,
// and no half-copied file is left.
TEST(OutputOnAnotherDisk, TooSmallForTheTemplate) {
  const fs::path dir(test_support::OutputDir("engine/output/small_disk"));
  const auto exportInto = [&](const fs::path& output) {
    const RunOutcome run = ExportInto(output, Source());
    EXPECT_EQ(run.summary.code, 2);
    const std::wstring failed = L"\r\nFailed to map this folder.\r\nReason: boost::filesystem::copy: "
                                L"No space left on device: \"" +
                                Utf8ToWide(UnicodeTemplate()) + L"\", \"" + (output / kPstName).wstring() + L"\"";
    EXPECT_NE(run.brief.find(failed), std::wstring::npos) << Narrow(run.brief);
    EXPECT_NE(run.log.find(failed), std::wstring::npos);
    EXPECT_NE(run.brief.find(L"\r\nOperation failed."), std::wstring::npos);
    EXPECT_EQ(Names(output), std::vector<std::string>{kLogName});
  };
  if (test_support::RunWithPrivateTmpfs((dir / "disk").string(), 64u << 10, [&] { exportInto(dir / "disk"); }))
    return;
  const CopyFaultsArmed armed({EXDEV, ENOSPC, 64u << 10});
  exportInto(test_support::OutputDir("engine/output/small_disk_hooked"));
}

// The disk fills up in the second folder: the run ends as failed, the log and
// the brief report name the cause and the file, and the first folder stays
// in the file as it was committed.
TEST(OutputOnAnotherDisk, FullDiskNamesTheCauseAndKeepsEarlierFolders) {
  const fs::path dir(test_support::OutputDir("engine/output/full_disk"));
  Source source;
  source.Add(L"Big", 6, ItemAction::ConvertCommit);
  source.Add(L"Later", 2, ItemAction::Convert);
  const auto exportInto = [&](const fs::path& output, const boost::shared_ptr<IProgressPresenter>& presenter) {
    const RunOutcome run = ExportInto(output, source, presenter);
    EXPECT_EQ(run.summary.code, 2);
    EXPECT_EQ(run.summary.processed, 3);
    const std::wstring failed = L"\r\nStarted processing Folder: Big[0]\r\nUnknown error occurred during conversion."
                                L"\r\nReason: No space left on device: \"" +
                                (output / kPstName).wstring() + L"\" (fwrite failed)";
    EXPECT_NE(run.brief.find(failed), std::wstring::npos) << Narrow(run.brief);
    EXPECT_NE(run.log.find(L"Reason: No space left on device: \"" + (output / kPstName).wstring()),
              std::wstring::npos);
    EXPECT_NE(run.brief.find(L"\r\nOperation failed."), std::wstring::npos);
    EXPECT_EQ(run.brief.find(L"Later"), std::wstring::npos) << "the run ends at the full disk";
    const PstTree tree = ReadPstTree((output / kPstName).string());
    EXPECT_EQ(tree.folders.at(L"Small").subjects, Subjects(L"Small", 3));
    // A commit cut short by the full disk leaves the maps marked invalid, to
    // be rebuilt on the next open (which the outside checker reports); the
    // readers read the file.
    const std::string readers = test_support::SharedPath("tools/readers.sh");
    if (!readers.empty()) {
      EXPECT_EQ(test_support::RunTool({"bash", readers, (output / kPstName).string()}).exit_code, 0);
    }
  };
  if (test_support::RunWithPrivateTmpfs((dir / "disk").string(), 1u << 20, [&] { exportInto(dir / "disk", {}); }))
    return;
  exportInto(test_support::OutputDir("engine/output/full_disk_hooked"), boost::make_shared<FullDiskAtFolder>(L"Big"));
}

}  // namespace
