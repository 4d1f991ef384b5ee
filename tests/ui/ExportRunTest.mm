// One export run: the progress counters, the provider's options, the report
// texts, and whole runs over the sample into a fresh output folder.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#import "UiTestSupport.h"
#import "WindowDriver.h"
#import "ui/FolderNodeData.h"
#import "ui/ProgressPresenterWrapper.h"
#import "ui/ProgressViewController.h"
#import "ui/ReportWindowController.h"
#include "engine/model/FolderType.h"
#include "tests/support/test_paths.h"
#include "ui/SourceStoreFactory.h"

using namespace ui_test;
namespace fs = std::filesystem;

@interface RecordingWorkflowHandler : NSObject <WorkflowStepCompletionHandlerDelegate> {
 @public
  int completed;
}
@end

@implementation RecordingWorkflowHandler
- (void)workflowStepCompleted:(id)sender {
  (void)sender;
  ++completed;
}
@end

// Counts the output-folder alerts instead of showing them.
@interface QuietProgressController : ProgressViewController {
 @public
  int folderAlerts;
  BOOL alwaysCancelled;
}
@end

@implementation QuietProgressController
- (void)showOutputFolderAlert:(NSString*)reason {
  (void)reason;
  ++folderAlerts;
}
- (BOOL)_cancelProgress {
  return alwaysCancelled || [super _cancelProgress];
}
@end

namespace {

TEST(ProgressPresenterTest, AppleMailCountersShowItemsOfTotals) {
  ProgressViewController* sheet = [[[ProgressViewController alloc] init] autorelease];
  ProgressPresenterWrapper presenter(sheet, true);
  presenter.SetOverallTotal(4);
  presenter.SetCurrentTotal(2);
  presenter.SetCurrentLabel(L"INBOX");
  presenter.Advance(1);
  [sheet showLatestProgress];
  EXPECT_NSEQ([sheet currentProgressLabel], @"INBOX [ 1 / 2 ]");
  EXPECT_EQ([[sheet currentProgressValue] doubleValue], 50.0);
  EXPECT_NSEQ([sheet overallItemsLabel], @"Overall: Items [ 1 / 4 ]");
  EXPECT_EQ([[sheet overallProgressValue] doubleValue], 25.0);
  // A new folder restarts the current counter, not the overall one.
  presenter.SetCurrentTotal(2);
  presenter.Advance(1);
  [sheet showLatestProgress];
  EXPECT_NSEQ([sheet currentProgressLabel], @"INBOX [ 1 / 2 ]");
  EXPECT_NSEQ([sheet overallItemsLabel], @"Overall: Items [ 2 / 4 ]");
}

TEST(ProgressPresenterTest, MailboxCountersCountMessagesWhileBarsFollowBytes) {
  ProgressViewController* sheet = [[[ProgressViewController alloc] init] autorelease];
  ProgressPresenterWrapper presenter(sheet, false);
  presenter.SetOverallTotal(4000);
  presenter.SetCurrentTotal(1000);
  presenter.SetCurrentLabel(L"Archive");
  presenter.Advance(300);
  presenter.Advance(700);
  [sheet showLatestProgress];
  EXPECT_NSEQ([sheet currentProgressLabel], @"Archive [ 2 ]");
  EXPECT_EQ([[sheet currentProgressValue] doubleValue], 100.0);
  EXPECT_NSEQ([sheet overallItemsLabel], @"Overall: Items [ 2 ]");
  EXPECT_EQ([[sheet overallProgressValue] doubleValue], 25.0);
  // A folder of no weight shows an empty bar, not a division by zero.
  presenter.SetCurrentTotal(0);
  presenter.Advance(0);
  [sheet showLatestProgress];
  EXPECT_EQ([[sheet currentProgressValue] doubleValue], 0.0);
}

TEST(ProgressPresenterTest, ResetClearsAllButTheFilePath) {
  ProgressViewController* sheet = [[[ProgressViewController alloc] init] autorelease];
  ProgressPresenterWrapper presenter(sheet, true);
  presenter.SetOverallTotal(1);
  presenter.SetCurrentTotal(1);
  presenter.SetFilePath(L"/Users/anna/Library/Mail");
  presenter.SetOverallFoldersLabel(L"Folders [ 1 / 1 ]");
  presenter.SetMessage(L"Writing data to disk.");
  presenter.Advance(1);
  presenter.Reset();
  [sheet showLatestProgress];
  EXPECT_NSEQ([sheet currentProgressLabel], @"");
  EXPECT_NSEQ([sheet overallFoldersLabel], @"");
  EXPECT_NSEQ([sheet overallItemsLabel], @"");
  EXPECT_NSEQ([sheet progressMessage], @"");
  EXPECT_EQ([sheet currentProgressValue], nil);
  EXPECT_EQ([sheet overallProgressValue], nil);
  EXPECT_NSEQ([sheet filePath], @"/Users/anna/Library/Mail");

  ProgressCancelableWrapper cancelable(sheet);
  EXPECT_FALSE(cancelable.IsCancelled());
  [sheet clickCancel:nil];
  EXPECT_TRUE(cancelable.IsCancelled());
}

}  // namespace

// Counts the changes of the current folder's label, each a redraw.
@interface CountingProgressController : ProgressViewController {
 @public
  int labelChanges;
}
@end

@implementation CountingProgressController
- (void)setCurrentProgressLabel:(NSString*)text {
  ++labelChanges;
  [super setCurrentProgressLabel:text];
}
@end

namespace {

// The sheet shows the latest counts about ten times a second while a run
// goes through thousands of messages, and the exact counts at its end.
TEST(ProgressPresenterTest, SheetShowsTheLatestCountsAtMostTenTimesASecondAndExactlyAtTheEnd) {
  NSWindow* window = FreshAppState();
  CountingProgressController* sheet = [[[CountingProgressController alloc] init] autorelease];
  NSWindow* progressSheet = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 300, 200)
                                                        styleMask:NSTitledWindowMask
                                                          backing:NSBackingStoreBuffered
                                                            defer:NO];
  [progressSheet setReleasedWhenClosed:NO];
  [sheet setValue:progressSheet forKey:@"progressWindowDetailed"];
  const long kItems = 20000;
  ProgressPresenterWrapper presenter(sheet, true);
  presenter.SetOverallTotal(kItems);
  presenter.SetCurrentTotal(kItems);
  presenter.SetCurrentLabel(L"INBOX");
  [sheet beginProgress:window];
  std::atomic<bool> done(false);
  const auto start = std::chrono::steady_clock::now();
  std::thread run([&] {
    for (long i = 0; i < kItems; ++i) {
      presenter.Advance(1);
      presenter.SetMessage(L"From : someone");
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done = true;
  });
  // The sheet's modal loop holds the main thread until the sheet ends.
  int changesWhileRunning = 0;
  double seconds = 0;
  WindowScript script;
  script.When([&] { return done.load(); }, [&] {
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    changesWhileRunning = sheet->labelChanges;
    [sheet endProgress];
  });
  EXPECT_TRUE(script.Run(120));
  run.join();
  EXPECT_LE(changesWhileRunning, 12 * seconds + 3) << seconds << " s";
  EXPECT_NSEQ([sheet currentProgressLabel], @"INBOX [ 20000 / 20000 ]");
  EXPECT_NSEQ([sheet overallItemsLabel], @"Overall: Items [ 20000 / 20000 ]");
  EXPECT_EQ([[sheet overallProgressValue] doubleValue], 100.0);
}

TEST(OutputOptionsTest, MergeTypesAndSizeLimit) {
  NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
  NSMutableDictionary* state = [NSMutableDictionary dictionary];
  NSNumber* yes = [NSNumber numberWithBool:YES];
  const struct {
    bool contacts, calendar;
    NSInteger size;
    std::vector<int> types;
    long limit;
  } cases[] = {
      {true, true, 2, {2, 1}, 2L << 30},
      {false, true, 0, {1}, 0},
      {true, false, 1, {2}, 1L << 30},
      {false, false, 20, {}, 20L << 30},
      {false, false, -5, {}, 0},  // a negative count, as a hand-edited default may hold: no limit
      {false, false, NSIntegerMax, {}, (std::numeric_limits<long>::max() >> 30) << 30},  // no wrap past 2^63
  };
  for (const auto& c : cases) {
    [state removeAllObjects];
    if (c.contacts) [state setObject:yes forKey:kMergeContactsKey];
    if (c.calendar) [state setObject:yes forKey:kMergeCalendarKey];
    [defaults setInteger:c.size forKey:kMaxPSTFileSizeDefault];
    const ExportOutputOptions options = OutputOptionsFromState(state, defaults);
    EXPECT_EQ(options.mergeTypes, c.types);
    EXPECT_EQ(options.sizeLimit, c.limit);
    EXPECT_FALSE(options.templatePath.empty());  // the wrapper's Template.bin
  }
  [defaults removeObjectForKey:kMaxPSTFileSizeDefault];
}

TEST(ReportWindowControllerTest, TitleFollowsTheResultAndFootersNameThePaths) {
  NSWindow* window = FreshAppState();
  NSMutableDictionary* state = [[AppStateData getSingleton] _stateData];
  ReportWindowController* report = [[[ReportWindowController alloc] init] autorelease];
  NSWindow* sheet = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 300, 200) styleMask:NSTitledWindowMask
                                                  backing:NSBackingStoreBuffered defer:NO];
  [report setValue:sheet forKey:@"_reportWindow"];
  [state setObject:@"/out/Exported PST Files (2)" forKey:kExportPathKey];
  [state setObject:@"/out/Exported PST Files (2)/Detailed Log Report.txt" forKey:kLogReportPathKey];
  const struct {
    int code;
    NSString* title;
  } cases[] = {
      {0, @"Operation Completed Successfully."},
      {1, @"Operation aborted. Data was Partially exported."},
      {2, @"Operation failed."},
      {3, @"Operation Completed with acceptable errors."},
      {7, @"Operation Completed with acceptable errors."},  // unknown codes keep the last title
  };
  for (const auto& c : cases) {
    [state setObject:[NSNumber numberWithInt:c.code] forKey:kExportResultKey];
    [state setObject:[NSString stringWithFormat:@"brief %d", c.code] forKey:kBriefReportPathKey];
    [report beginReport:window];
    EXPECT_NSEQ([report reportTitle], c.title) << c.code;
    EXPECT_NSEQ([[report report] string], ([NSString stringWithFormat:@"brief %d", c.code]));
    [report clickOk:nil];
  }
  EXPECT_NSEQ([report footer1], @"Converted PST file is saved at following path:\n/out/Exported PST Files (2)");
  EXPECT_NSEQ([report footer2],
              @"A detailed Log Report is saved at following path:\n/out/Exported PST Files (2)/Detailed Log Report.txt");
}

class ExportRunTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = FreshAppState();
    handler_ = [[RecordingWorkflowHandler alloc] init];
    controller_ = [[QuietProgressController alloc] init];
    NSWindow* sheet = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 300, 200) styleMask:NSTitledWindowMask
                                                    backing:NSBackingStoreBuffered defer:NO];
    [sheet setReleasedWhenClosed:NO];
    [controller_ setValue:sheet forKey:@"progressWindowDetailed"];
    [controller_ setValue:handler_ forKey:@"workflowStepHandler"];
    const std::string sample = SAMPLES_DIR "/AppleMail-older-layout/Mail";
    store_ = MakeSourceStore(ProbeSourceLayout(sample), sample);
    ASSERT_EQ(store_->Load({}, {}, {}, false, true), 0);
  }
  // The controller and its sheet stay alive for the run, as a nib's objects
  // do: GNUstep may still refer to a window that has been a sheet.
  void TearDown() override { [handler_ release]; }
  NSMutableDictionary* State() { return [[AppStateData getSingleton] _stateData]; }
  // Ticks every folder of the sample, as a new tree does.
  void SelectAll() {
    NSMutableArray* items = [NSMutableArray array];
    std::vector<boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>> pending{store_->GetRootFolder()};
    while (!pending.empty()) {
      auto folder = pending.front();
      pending.erase(pending.begin());
      [items addObject:[[[FolderNodeData alloc] initWithAssetFolder:folder] autorelease]];
      for (auto& child : folder->GetSubFolders()) pending.push_back(child);
    }
    [State() setObject:items forKey:kSelectedItemsKey];
    [State() setObject:[NSNumber numberWithInt:store_->GetType()] forKey:kSourceFormatKey];
  }
  // Runs doExport: on its own thread and waits for its completion report.
  void RunExport(NSString* chosenFolder) {
    [State() setObject:chosenFolder forKey:kExportPathKey];
    const int before = handler_->completed;
    [controller_ performSelectorInBackground:@selector(doExport:) withObject:window_];
    ASSERT_TRUE(RunUntil([&] { return handler_->completed > before || controller_->folderAlerts > 0; }, 60));
  }

  NSWindow* window_ = nil;
  RecordingWorkflowHandler* handler_ = nil;
  QuietProgressController* controller_ = nil;
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetStore> store_;
};

TEST_F(ExportRunTest, RunGoesIntoTheNextFreeOutputFolderAndLeavesItsResults) {
  const fs::path chosen = OutputDir("ui/export");
  fs::create_directories(chosen / "Exported PST Files");
  fs::create_directories(chosen / "Exported PST Files (1)");
  SelectAll();
  RunExport([NSString stringWithUTF8String:chosen.c_str()]);

  const fs::path output = chosen / "Exported PST Files (2)";
  EXPECT_NSEQ([State() objectForKey:kExportPathKey], [NSString stringWithUTF8String:output.c_str()]);
  EXPECT_NSEQ([State() objectForKey:kLogReportPathKey],
              [NSString stringWithUTF8String:(output / "Detailed Log Report.txt").c_str()]);
  EXPECT_TRUE(fs::is_regular_file(output / "Detailed Log Report.txt"));
  EXPECT_TRUE(fs::is_regular_file(output / "Apple Mail Export.pst"));
  EXPECT_GT([[State() objectForKey:kBriefReportPathKey] length], 0u);
  const int code = [[State() objectForKey:kExportResultKey] intValue];
  EXPECT_TRUE(code == 0 || code == 3) << code;
  // The last counters of the run: four messages, each of weight 1.
  EXPECT_NSEQ([controller_ overallItemsLabel], @"Overall: Items [ 4 / 4 ]");
}

TEST_F(ExportRunTest, CancelledRunIsReportedAsAborted) {
  controller_->alwaysCancelled = YES;
  SelectAll();
  RunExport([NSString stringWithUTF8String:OutputDir("ui/cancel").c_str()]);
  EXPECT_NSEQ([State() objectForKey:kExportResultKey], [NSNumber numberWithInt:1]);
  EXPECT_NSEQ([[State() objectForKey:kLogReportPathKey] lastPathComponent], @"Detailed Log Report.txt");
}

TEST_F(ExportRunTest, OutputFolderThatCannotBeMadeEndsTheRunWithAnAlert) {
  const fs::path blocker = fs::path(OutputDir("ui/blocked")) / "a file";
  std::ofstream(blocker.string()) << "not a folder";
  SelectAll();
  [State() removeObjectForKey:kExportResultKey];
  RunExport([NSString stringWithUTF8String:blocker.c_str()]);
  EXPECT_EQ(controller_->folderAlerts, 1);
  EXPECT_EQ(handler_->completed, 0);
  EXPECT_EQ([State() objectForKey:kExportResultKey], nil);
}

}  // namespace
