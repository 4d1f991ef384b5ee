// Choosing and loading a source: the layout probe and store choice, the
// browse panel's rule, the drop view, and whole loads behind the loading sheet.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#import "UiTestSupport.h"
#import "ui/FolderViewController.h"
#import "ui/LoadingProgressController.h"
#import "ui/LoadingProgressPresenterWrapper.h"
#import "ui/MailDBViewDnD.h"
#import "ui/OpenDatabaseWindowController.h"
#import "ui/SheetSession.h"
#import "ui/StoreContentViewController.h"
#include "engine/sources/AppleMailArchiveStore.h"
#include "engine/sources/AppleMailDBStoreV1.h"
#include "engine/sources/AppleMailDBStoreV2.h"
#include "tests/support/test_paths.h"
#include "ui/SourceStoreFactory.h"

using namespace ui_test;
using TobrinxMIMEEngineCommon::SourceLayout;
namespace fs = std::filesystem;

// A drag carrying a fixed list of file names.
@interface FakeDrag : NSObject {
 @public
  NSArray* names;
}
@end

@implementation FakeDrag
- (id)draggingPasteboard {
  return self;
}
- (NSArray*)types {
  return names != nil ? [NSArray arrayWithObject:NSFilenamesPboardType] : [NSArray array];
}
- (id)propertyListForType:(NSString*)type {
  return [type isEqual:NSFilenamesPboardType] ? names : nil;
}
@end

@interface RecordingPathHandler : NSObject <MailDBPathDnDHandler> {
 @public
  NSMutableArray* paths;
}
@end

@implementation RecordingPathHandler
- (void)setPath:(NSString*)path {
  if (paths == nil) paths = [[NSMutableArray alloc] init];
  [paths addObject:path];
}
@end

// Counts the failure alerts instead of running them.
@interface QuietStoreController : StoreContentViewController {
 @public
  int failureAlerts;
}
@end

@implementation QuietStoreController
- (void)showLoadFailureAlert {
  ++failureAlerts;
}
@end

@interface AlwaysCancelledLoading : LoadingProgressController
@end

@implementation AlwaysCancelledLoading
- (BOOL)cancel {
  return YES;
}
@end

namespace {

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file.string()) << "x";
}

// An exported mailbox package: "<name>.mbox/mbox".
void MakeMbox(const fs::path& dir, const char* name) {
  Touch(dir / (std::string(name) + ".mbox") / "mbox");
}

TEST(SourceStoreFactoryTest, V2EntryWinsOverWhatTheFolderHolds) {
  const fs::path dir = OutputDir("ui/probe");
  MakeMbox(dir / "exported", "Inbox");
  EXPECT_EQ(ProbeSourceLayout((dir / "exported").string()), SourceLayout::ExportedMailbox);
  Touch(dir / "exported" / "V2");  // even a plain file named V2
  EXPECT_EQ(ProbeSourceLayout((dir / "exported").string()), SourceLayout::AppleMailV2Folder);
  fs::create_directories(dir / "nothing" / "plain");
  EXPECT_EQ(ProbeSourceLayout((dir / "nothing").string()), SourceLayout::Unknown);
}

TEST(SourceStoreFactoryTest, EachLayoutGetsItsStore) {
  using namespace TobrinxMIMEEngineCommon;
  const struct {
    SourceLayout layout;
    int storeType;
    const char* kind;
  } cases[] = {
      {SourceLayout::ExportedMailbox, 1, "archive"}, {SourceLayout::AppleMailV1, 0, "v1"},
      {SourceLayout::AppleMailV2, 0, "v2"},          {SourceLayout::AppleMailV2Folder, 0, "v2"},
      {SourceLayout::Unknown, 0, "v1"},
  };
  for (const auto& c : cases) {
    boost::shared_ptr<IAssetStore> store = MakeSourceStore(c.layout, "/tmp/src");
    EXPECT_EQ(store->GetType(), c.storeType) << c.kind;
    EXPECT_EQ(store->GetName(), L"Apple Mail Database");
    const std::string kind = dynamic_cast<AppleMailArchiveStore*>(store.get()) ? "archive"
                             : dynamic_cast<AppleMailDBStoreV2*>(store.get()) ? "v2"
                             : dynamic_cast<AppleMailDBStoreV1*>(store.get()) ? "v1" : "?";
    EXPECT_EQ(kind, c.kind) << static_cast<int>(c.layout);
  }
}

TEST(OpenDatabaseWindowControllerTest, BrowsePanelAcceptsExistingPathsEndingInLibraryMail) {
  const fs::path dir = OutputDir("ui/library");
  fs::create_directories(dir / "home" / "Library" / "Mail");
  fs::create_directories(dir / "elsewhere" / "MyLibrary" / "Mail");
  fs::create_directories(dir / "lower" / "library" / "mail");
  OpenDatabaseWindowController* controller = [[[OpenDatabaseWindowController alloc] init] autorelease];
  auto accepted = [&](const fs::path& p) {
    return [controller acceptedLibraryPath:[NSString stringWithUTF8String:p.c_str()]] != nil;
  };
  EXPECT_TRUE(accepted(dir / "home" / "Library" / "Mail"));
  EXPECT_TRUE(accepted(dir / "elsewhere" / "MyLibrary" / "Mail"));  // the characters, wherever they lie
  EXPECT_FALSE(accepted(dir / "lower" / "library" / "mail"));
  EXPECT_FALSE(accepted(dir / "gone" / "Library" / "Mail"));
  EXPECT_FALSE(accepted(dir / "home" / "Library"));
}

TEST(MailDBViewDnDTest, AcceptsExactlyOneFolder) {
  const fs::path dir = OutputDir("ui/drop");
  fs::create_directories(dir / "one");
  fs::create_directories(dir / "two");
  Touch(dir / "file.txt");
  NSString* one = [NSString stringWithUTF8String:(dir / "one").c_str()];
  NSString* two = [NSString stringWithUTF8String:(dir / "two").c_str()];
  NSString* file = [NSString stringWithUTF8String:(dir / "file.txt").c_str()];
  MailDBViewDnD* view = [[[MailDBViewDnD alloc] initWithFrame:NSMakeRect(0, 0, 50, 50)] autorelease];
  RecordingPathHandler* handler = [[[RecordingPathHandler alloc] init] autorelease];
  [view setController:handler];
  FakeDrag* drag = [[[FakeDrag alloc] init] autorelease];

  const struct {
    NSArray* names;
    bool accepted;
  } cases[] = {
      {[NSArray arrayWithObject:one], true},
      {[NSArray arrayWithObjects:one, two, nil], false},
      {[NSArray arrayWithObject:file], false},
      {[NSArray array], false},
      {nil, false},  // no file names on the pasteboard
  };
  for (const auto& c : cases) {
    drag->names = c.names;
    EXPECT_EQ([view draggingEntered:(id)drag], NSDragOperationGeneric);
    EXPECT_EQ([view draggingUpdated:(id)drag], c.accepted ? NSDragOperationCopy : NSDragOperationNone);
    EXPECT_EQ([view prepareForDragOperation:(id)drag], c.accepted ? YES : NO);
  }
  drag->names = [NSArray arrayWithObject:one];
  [view concludeDragOperation:(id)drag];
  EXPECT_NSEQ(handler->paths, [NSArray arrayWithObject:one]);
}

TEST(LoadingProgressPresenterTest, OnlyTextsReachTheSheet) {
  LoadingProgressController* sheet = [[[LoadingProgressController alloc] init] autorelease];
  LoadingProgressPresenterWrapper presenter(sheet);
  presenter.SetCurrentTotal(10);
  presenter.Advance(3);
  presenter.SetCurrentLabel(L"Scanning Inbox");
  presenter.SetFilePath(L"/Users/anna/Library/Mail/caf\u00e9");
  Drain();
  EXPECT_NSEQ([sheet progressMessage], @"Scanning Inbox");
  EXPECT_NSEQ([sheet filePath], @"/Users/anna/Library/Mail/caf\u00e9");
  presenter.SetOverallFoldersLabel(L"ignored");
  presenter.SetMessage(L"Reading");
  Drain();
  EXPECT_NSEQ([sheet progressMessage], @"Reading");

  LoadingCancelable cancelable(sheet);
  EXPECT_FALSE(cancelable.IsCancelled());
  [sheet clickCancel:nil];
  EXPECT_TRUE(cancelable.IsCancelled());
}

class StoreLoadingTest : public testing::Test {
 protected:
  void SetUp() override { Make([LoadingProgressController class]); }
  void Make(Class loadingClass) {
    TearDown();
    FreshAppState();
    controller_ = [[QuietStoreController alloc] init];
    tree_ = [[FolderViewController alloc] init];
    loading_ = [[loadingClass alloc] init];
    sheet_ = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 300, 100) styleMask:NSTitledWindowMask
                                           backing:NSBackingStoreBuffered defer:NO];
    [sheet_ setReleasedWhenClosed:NO];
    [loading_ setValue:sheet_ forKey:@"progressWindow"];
    [controller_ setValue:tree_ forKey:@"folderViewController"];
    [controller_ setValue:loading_ forKey:@"loadingProgressController"];
    [controller_ awakeFromNib];
  }
  void TearDown() override {
    [controller_ release];
    [tree_ release];
    [loading_ release];
    // The sheet stays alive for the run, as a nib's windows do: GNUstep may
    // still refer to a window that has been a sheet.
    controller_ = nil;
    tree_ = nil;
    loading_ = nil;
    sheet_ = nil;
  }
  // Loads and waits for the loader thread to finish.
  void Load(NSString* path) {
    [controller_ loadStore:path];
    ASSERT_TRUE(RunUntil([&] { return ![controller_ folderLoading]; }));
    Drain();
  }
  NSString* Sample() { return [NSString stringWithUTF8String:SAMPLES_DIR "/AppleMail-older-layout/Mail"]; }

  QuietStoreController* controller_ = nil;
  FolderViewController* tree_ = nil;
  LoadingProgressController* loading_ = nil;
  NSWindow* sheet_ = nil;
};

TEST_F(StoreLoadingTest, LoadsTheSampleIntoTheTreeOnceForTheSamePath) {
  EXPECT_TRUE([controller_ mergeContacts]);
  EXPECT_TRUE([controller_ mergeCalendar]);
  Load(Sample());
  ASSERT_TRUE([controller_ sourceAssetStore]);
  EXPECT_EQ(controller_->failureAlerts, 0);
  EXPECT_FALSE([controller_ hideIgnoreEmptyFolders]);
  EXPECT_NSEQ([[[AppStateData getSingleton] _stateData] objectForKey:kSourceFormatKey], [NSNumber numberWithInt:0]);
  TreeNode* root = [controller_ rootNode];
  ASSERT_NE(root, nil);
  EXPECT_EQ(root, [tree_ rootNode]);
  // The root folder, the account, then its mailboxes: Drafts, INBOX, Projects with Archive.
  EXPECT_EQ([[controller_ getSelectedItems] count], 6u);
  EXPECT_FALSE([SheetSession isSheetActive:sheet_]);

  // The empty Drafts goes once empty folders are ignored, and comes back.
  [controller_ setIgnoreEmptyFolders:YES];
  EXPECT_EQ([[controller_ getSelectedItems] count], 5u);
  [controller_ setIgnoreEmptyFolders:NO];
  EXPECT_EQ([[controller_ getSelectedItems] count], 6u);

  [controller_ loadStore:Sample()];
  EXPECT_FALSE([controller_ folderLoading]);
  EXPECT_EQ([controller_ rootNode], root);
}

TEST_F(StoreLoadingTest, AFailedLoadAlertsLeavesNothingAndLoadsAgainNextTime) {
  NSString* missing = [NSString stringWithUTF8String:OutputDir("ui/failed").c_str()];
  missing = [missing stringByAppendingPathComponent:@"missing"];
  Load(missing);
  EXPECT_EQ(controller_->failureAlerts, 1);
  EXPECT_FALSE([controller_ sourceAssetStore]);
  EXPECT_EQ([controller_ rootNode], nil);
  Load(missing);
  EXPECT_EQ(controller_->failureAlerts, 2);

  // A good load after a failed one, and an option that applies to each new tree.
  [controller_ setIgnoreEmptyFolders:YES];
  Load(Sample());
  EXPECT_EQ([[controller_ getSelectedItems] count], 5u);
}

TEST_F(StoreLoadingTest, CancelledLoadLeavesNoStoreAndNoAlert) {
  Make([AlwaysCancelledLoading class]);
  Load(Sample());
  EXPECT_EQ(controller_->failureAlerts, 0);
  EXPECT_FALSE([controller_ sourceAssetStore]);
  EXPECT_EQ([controller_ rootNode], nil);
  EXPECT_EQ([[controller_ getSelectedItems] count], 0u);
}

}  // namespace
