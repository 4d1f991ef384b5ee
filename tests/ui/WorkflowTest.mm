// The application shell: the size field's formatter, the rating words, the
// Convert item, the merge keys and the output-folder panel's folder, and the
// terms sheet's answer.
#include <gtest/gtest.h>

#import "UiTestSupport.h"
#import "ui/LicenseAgreementController.h"
#import "ui/MainWindowController.h"
#import "ui/OnlyIntegerValueFormatter.h"
#import "ui/OpenDatabaseWindowController.h"
#import "ui/ProgressViewController.h"
#import "ui/RatingToTextTransformer.h"
#import "ui/StoreContentViewController.h"

using namespace ui_test;

// Records what the main window's controller asks of it.
@interface RecordingStoreController : StoreContentViewController {
 @public
  NSMutableArray* loadedPaths;
  NSMutableArray* selection;
}
@end

@implementation RecordingStoreController
- (id)init {
  if ((self = [super init]) != nil) {
    loadedPaths = [[NSMutableArray alloc] init];
    selection = [[NSMutableArray alloc] init];
  }
  return self;
}
- (void)dealloc {
  [loadedPaths release];
  [selection release];
  [super dealloc];
}
- (void)loadStore:(NSString*)path {
  [loadedPaths addObject:path];
}
- (NSMutableArray*)getSelectedItems {
  return [[selection mutableCopy] autorelease];
}
@end

@interface RecordingProgressController : ProgressViewController {
 @public
  int exports;
}
@end

@implementation RecordingProgressController
- (void)doExport:(NSWindow*)window {
  (void)window;
  ++exports;
}
@end

// Keeps the panel from opening; counts the calls.
@interface PanelFreeMainWindowController : MainWindowController {
 @public
  int panels;
  int nothingSelectedAlerts;
}
@end

@implementation PanelFreeMainWindowController
- (void)chooseSavePath {
  ++panels;
}
- (void)showNothingSelectedAlert {
  ++nothingSelectedAlerts;
}
@end

namespace {

TEST(OnlyIntegerValueFormatterTest, AcceptsOnlyEmptyOrNonNegativeIntegers) {
  OnlyIntegerValueFormatter* formatter = [[[OnlyIntegerValueFormatter alloc] init] autorelease];
  const struct {
    NSString* text;
    bool accepted;
  } cases[] = {
      {@"", true},   {@"0", true},    {@"25", true},  {@"  7", true},  // leading blanks are skipped
      {@"7 ", true},  // and so are trailing ones, being skipped too
      {@"12a", false}, {@"-3", false}, {@"abc", false}, {@"1.5", false}, {@"+-1", false},
  };
  for (const auto& c : cases) {
    NSString* replacement = nil;
    NSString* error = nil;
    EXPECT_EQ([formatter isPartialStringValid:c.text newEditingString:&replacement errorDescription:&error], c.accepted)
        << [c.text UTF8String];
    EXPECT_EQ(replacement, nil);
    EXPECT_EQ(error, nil);
  }
}

TEST(RatingToTextTransformerTest, MapsRatingsToWords) {
  RatingToTextTransformer* transformer = [[[RatingToTextTransformer alloc] init] autorelease];
  const struct {
    int rating;
    NSString* text;
  } cases[] = {{-1, @"( Worse )"}, {0, @"( Worse )"},   {1, @"( Worse )"},     {2, @"( Poor )"},
               {3, @"( Average )"}, {4, @"( Good )"}, {5, @"( Excellent )"}, {9, @"( Excellent )"}};
  for (const auto& c : cases)
    EXPECT_NSEQ([transformer transformedValue:[NSNumber numberWithInt:c.rating]], c.text) << c.rating;
  EXPECT_FALSE([RatingToTextTransformer allowsReverseTransformation]);
  EXPECT_EQ([transformer reverseTransformedValue:@"( Good )"], nil);
}

class MainWindowControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    window_ = FreshAppState();
    controller_ = [[PanelFreeMainWindowController alloc] init];
    store_ = [[RecordingStoreController alloc] init];
    progress_ = [[RecordingProgressController alloc] init];
    source_ = [[OpenDatabaseWindowController alloc] init];
    [controller_ setValue:window_ forKey:@"_mainWindow"];
    [controller_ setValue:store_ forKey:@"_storeContentViewController"];
    [controller_ setValue:progress_ forKey:@"_progressViewController"];
    [controller_ setValue:source_ forKey:@"_openDatabaseWindowController"];
    [controller_ awakeFromNib];
    [store_ awakeFromNib];
  }
  void TearDown() override {
    [controller_ release];
    [store_ release];
    [progress_ release];
    [source_ release];
  }
  NSMutableDictionary* State() { return [[AppStateData getSingleton] _stateData]; }

  NSWindow* window_ = nil;
  PanelFreeMainWindowController* controller_ = nil;
  RecordingStoreController* store_ = nil;
  RecordingProgressController* progress_ = nil;
  OpenDatabaseWindowController* source_ = nil;
};

TEST_F(MainWindowControllerTest, ConvertIsEnabledFromTheFirstSourcePickOn) {
  NSToolbarItem* convert = [[[NSToolbarItem alloc] initWithItemIdentifier:@"Convert"] autorelease];
  [convert setTag:kConvertToolbarItemTag];
  NSToolbarItem* other = [[[NSToolbarItem alloc] initWithItemIdentifier:@"Help"] autorelease];
  EXPECT_FALSE([controller_ validateToolbarItem:convert]);
  EXPECT_TRUE([controller_ validateToolbarItem:other]);

  // A step finished by anything but the source sheet changes nothing.
  [controller_ workflowStepCompleted:store_];
  EXPECT_FALSE([controller_ validateToolbarItem:convert]);
  EXPECT_EQ([store_->loadedPaths count], 0u);

  [State() setObject:@"/tmp/some/Mail" forKey:kMailFolderPathKey];
  [controller_ workflowStepCompleted:source_];
  EXPECT_TRUE([controller_ validateToolbarItem:convert]);
  EXPECT_NSEQ(store_->loadedPaths, [NSArray arrayWithObject:@"/tmp/some/Mail"]);
  [controller_ workflowStepCompleted:progress_];
  EXPECT_TRUE([controller_ validateToolbarItem:convert]);
}

TEST_F(MainWindowControllerTest, ConvertWithNothingTickedOnlyWarns) {
  [controller_ clickConvert:nil];
  EXPECT_EQ(controller_->nothingSelectedAlerts, 1);
  EXPECT_EQ(controller_->panels, 0);
  EXPECT_EQ([State() objectForKey:kSelectedItemsKey], nil);
}

TEST_F(MainWindowControllerTest, MergeKeysFollowTheOptionsOfEachConvert) {
  [store_->selection addObject:@"a folder"];
  [controller_ clickConvert:nil];
  EXPECT_EQ(controller_->panels, 1);
  EXPECT_NSEQ([State() objectForKey:kSelectedItemsKey], [NSArray arrayWithObject:@"a folder"]);
  EXPECT_NSEQ([State() objectForKey:kMergeContactsKey], [NSNumber numberWithBool:YES]);
  EXPECT_NSEQ([State() objectForKey:kMergeCalendarKey], [NSNumber numberWithBool:YES]);

  [store_ setMergeContacts:NO];
  [controller_ clickConvert:nil];
  EXPECT_EQ([State() objectForKey:kMergeContactsKey], nil);
  EXPECT_NSEQ([State() objectForKey:kMergeCalendarKey], [NSNumber numberWithBool:YES]);
}

// The Desktop when there is one; else Documents, else the home folder (the
// tests cannot make a Desktop in the user's home to see the first case).
TEST_F(MainWindowControllerTest, OutputPanelOpensOnTheDesktopOrAnExistingFolderThenOnTheLastFolder) {
  NSFileManager* files = [NSFileManager defaultManager];
  NSString* desktop = [NSSearchPathForDirectoriesInDomains(NSDesktopDirectory, NSUserDomainMask, YES) objectAtIndex:0];
  NSString* documents =
      [NSSearchPathForDirectoriesInDomains(NSDocumentDirectory, NSUserDomainMask, YES) objectAtIndex:0];
  BOOL isFolder = NO;
  NSString* expected = ([files fileExistsAtPath:desktop isDirectory:&isFolder] && isFolder) ? desktop
                       : ([files fileExistsAtPath:documents isDirectory:&isFolder] && isFolder) ? documents
                                                                                              : NSHomeDirectory();
  EXPECT_NSEQ([controller_ savePanelDirectory], expected);
  [controller_ exportToFolder:@"/tmp/chosen"];
  EXPECT_NSEQ([controller_ savePanelDirectory], @"/tmp/chosen");
  EXPECT_NSEQ([State() objectForKey:kExportPathKey], @"/tmp/chosen");
  EXPECT_TRUE(RunUntil([&] { return progress_->exports == 1; }));
}

// What the tests save lands in their own GNUstep user folder, never in the
// user's (whose accepted terms a test would otherwise clear).
TEST(TestDefaultsTest, SavedDefaultsLandInTheTestsOwnFolder) {
  const char* own = getenv("QUORVANE_TEST_GNUSTEP_USER");
  ASSERT_NE(own, nullptr);
  NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
  [defaults setBool:YES forKey:kLicenseAgreedDefault];
  [defaults synchronize];
  NSString* saved = [NSString stringWithFormat:@"%s/Defaults/%@.plist", own, [[NSProcessInfo processInfo] processName]];
  NSDictionary* domain = [NSDictionary dictionaryWithContentsOfFile:saved];
  EXPECT_NSEQ([domain objectForKey:kLicenseAgreedDefault], [NSNumber numberWithBool:YES]) << [saved UTF8String];
  [defaults removeObjectForKey:kLicenseAgreedDefault];
}

TEST(LicenseAgreementTest, AgreeingIsSaved) {
  NSWindow* window = FreshAppState();
  (void)window;
  NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
  [defaults removeObjectForKey:kLicenseAgreedDefault];
  LicenseAgreementController* controller = [[[LicenseAgreementController alloc] init] autorelease];
  NSWindow* sheet = [[[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 200, 100) styleMask:NSTitledWindowMask
                                                   backing:NSBackingStoreBuffered defer:YES] autorelease];
  [sheet setReleasedWhenClosed:NO];
  [controller setValue:sheet forKey:@"_licenseAgreementWindow"];
  [controller beginLicenseAgreement:nil];
  [controller agree:nil];
  EXPECT_TRUE([defaults boolForKey:kLicenseAgreedDefault]);
  EXPECT_FALSE([sheet isVisible]);
  [defaults removeObjectForKey:kLicenseAgreedDefault];
}

}  // namespace
