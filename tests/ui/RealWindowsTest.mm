// The real main window and sheets of the main nib, driven through their
// controls with events as a person does, under Xvfb with a window manager
// and without one. A screenshot of every window it shows goes into
// test-output/ui/<Suite.Test>/screenshots.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#import "UiTestSupport.h"
#import "WindowDriver.h"
#import "ui/AppStateData.h"
#import "ui/FolderViewController.h"
#import "ui/LicenseAgreementController.h"
#import "ui/MainNib.h"
#import "ui/MainWindowController.h"
#import "ui/ObjectsOf.h"
#import "ui/OpenDatabaseWindowController.h"
#import "ui/ProgressViewController.h"
#import "ui/ReportWindowController.h"
#import "ui/SheetSession.h"
#import "ui/StoreContentViewController.h"
#import "ui/TreeNode.h"
#include "tests/support/test_paths.h"

using namespace ui_test;

static NSString* gOutputFolder = nil;

// The output-folder panel is GNUstep's own; it is answered with the test's
// folder, unless there is none.
@interface ChosenFolderMainWindowController : MainWindowController
@end

@implementation ChosenFolderMainWindowController
- (void)chooseSavePath {
  if (gOutputFolder == nil)
    [super chooseSavePath];
  else
    [self exportToFolder:gOutputFolder];
}
@end

namespace {

NSString* SampleMail() {
  return [NSString stringWithUTF8String:SAMPLES_DIR "/AppleMail-older-layout/Mail"];
}
const NSUInteger kCommand = NSCommandKeyMask;
NSString* const kDeleteKey = @"\177";

bool IsUp(NSWindow* sheet) {
  return [SheetSession isSheetActive:sheet] && [sheet isVisible];
}

NSUserDefaults* Defaults() {
  return [NSUserDefaults standardUserDefaults];
}

// Rows of a tree: the node's live descendants, each a row when all are open.
NSInteger DescendantCount(TreeNode* node) {
  NSInteger count = 0;
  for (TreeNode* child : ObjectsOf([node children])) count += 1 + DescendantCount(child);
  return count;
}

// Lines the text view lays out for its whole text.
NSUInteger LaidOutLines(NSTextView* view) {
  NSLayoutManager* layout = [view layoutManager];
  const NSUInteger glyphs = [layout numberOfGlyphs];
  NSUInteger lines = 0;
  for (NSUInteger index = 0; index < glyphs; ++lines) {
    NSRange line;
    [layout lineFragmentRectForGlyphAtIndex:index effectiveRange:&line];
    index = NSMaxRange(line);
  }
  return lines;
}

// Lines of the text, a CR LF pair ending one.
NSUInteger Paragraphs(NSString* text) {
  NSUInteger count = 0;
  for (NSUInteger at = 0; at < [text length]; ++count) at = NSMaxRange([text lineRangeForRange:NSMakeRange(at, 0)]);
  return count;
}

class RealWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Windows earlier tests left on screen would stand in the screenshots.
    for (NSWindow* window : ObjectsOf([NSApp windows]))
      if ([window isVisible] && [window canBecomeMainWindow]) [window orderOut:nil];
    shots_ = OutputDir("ui/screenshots");
    output_ = OutputDir("ui/output");
    [gOutputFolder release];
    gOutputFolder = [[NSString alloc] initWithUTF8String:output_.c_str()];
    [Defaults() setInteger:0 forKey:kMaxPSTFileSizeDefault];
  }
  // The nib's objects live on, as a loaded nib's do; its windows go.
  void TearDown() override {
    if (nib_ == nil) return;
    [Main() orderOut:nil];
    for (NSWindow* sheet : Sheets()) [sheet orderOut:nil];
    Drain();
  }

  void Build(bool termsAgreed) {
    [Defaults() setBool:termsAgreed forKey:kLicenseAgreedDefault];
    nib_ = [MainNib loadMainNibWithMainWindowControllerClass:[ChosenFolderMainWindowController class]];
    // Without the terms agreed, their sheet's modal loop begins with the next
    // pass of the run loop: the test's script must be running by then.
    [[nib_ mainWindow] makeKeyAndOrderFront:nil];
  }
  // Picks the folder as a drop on the source sheet does, and waits for the tree.
  void Load(NSString* folder) {
    StoreContentViewController* store = [nib_ storeContentViewController];
    [[nib_ openDatabaseWindowController] setPath:folder];
    ASSERT_TRUE(RunUntil([&] { return ![store folderLoading] && [store rootNode] != nil; }, 60));
  }
  NSWindow* Main() { return [nib_ mainWindow]; }
  std::vector<NSWindow*> Sheets() {
    std::vector<NSWindow*> sheets;
    sheets.push_back([nib_ sourceSheet]);
    sheets.push_back([nib_ loadingSheet]);
    sheets.push_back([nib_ progressSheet]);
    sheets.push_back([nib_ reportSheet]);
    sheets.push_back([nib_ licenseSheet]);
    return sheets;
  }
  std::string OutputFolder() const { return output_ + "/Exported PST Files"; }
  std::string OutputLog() const { return OutputFolder() + "/Detailed Log Report.txt"; }
  std::string OutputPst() const { return OutputFolder() + "/Apple Mail Export.pst"; }
  NSDictionary* State() const { return [[AppStateData getSingleton] _stateData]; }
  std::function<void()> Shot(const char* name) {
    const std::string folder = shots_;
    return [=] { SaveScreenshot(folder, name); };
  }

  MainNib* nib_ = nil;
  std::string shots_;
  std::string output_;
};

TEST_F(RealWindowsTest, TreeIsFullyOpenAfterALoadAndItsLabelStaysAboveItWhenTheWindowGrows) {
  Build(true);
  Load(SampleMail());
  NSOutlineView* outline = [nib_ outlineView];
  TreeNode* root = [[nib_ storeContentViewController] rootNode];
  EXPECT_EQ([outline numberOfRows], DescendantCount(root));
  for (NSInteger row = 0; row < [outline numberOfRows]; ++row) {
    TreeNode* item = [outline itemAtRow:row];
    if ([item numberOfChildren] > 0) {
      EXPECT_TRUE([outline isItemExpanded:item]) << "row " << row;
    }
  }
  Drain();
  SaveScreenshot(shots_, "main-window-tree");

  NSView* content = [Main() contentView];
  NSView* label = FindSubview(content, [NSTextField class], @"Tick the folders to convert, then click Convert.");
  ASSERT_NE(label, nil);
  const CGFloat fromTop = NSHeight([content bounds]) - NSMaxY([label frame]);
  NSRect frame = [Main() frame];
  frame.size.height += 120;
  frame.origin.y -= 120;
  [Main() setFrame:frame display:YES];
  Drain();
  EXPECT_EQ(NSHeight([content bounds]) - NSMaxY([label frame]), fromTop);
  SaveScreenshot(shots_, "main-window-grown");
}

TEST_F(RealWindowsTest, SheetsHaveTheirTitleNoWindowButtonsAndTheSameFrameEachTime) {
  Build(true);
  NSMutableSet* titles = [NSMutableSet set];
  for (NSWindow* sheet : Sheets()) {
    EXPECT_EQ([sheet styleMask], static_cast<NSUInteger>(NSTitledWindowMask)) << [[sheet title] UTF8String];
    EXPECT_FALSE([[sheet title] isEqualToString:@"Window"]);
    [titles addObject:[sheet title]];
  }
  EXPECT_EQ([titles count], 5u);

  NSWindow* source = [nib_ sourceSheet];
  std::vector<NSRect> frames;
  WindowScript script;
  for (const char* shot : {"source-sheet", "source-sheet-again"}) {
    script.When([] { return true; }, [&] { PressKey(Main(), @"o", kCommand); })
        .When([&] { return IsUp(source); }, [] {})
        .After(0.3, [&, shot] {
          frames.push_back([source frame]);
          SaveScreenshot(shots_, shot);
          PressKey(source, kEscapeKey);  // its Cancel
        })
        .When([&] { return !IsUp(source) && ![source isVisible]; }, [] {});
  }
  ASSERT_TRUE(script.Run(30)) << "steps run: " << script.StepsRun();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(NSEqualRects(frames[0], frames[1]))
      << NSStringFromRect(frames[0]).UTF8String << " then " << NSStringFromRect(frames[1]).UTF8String;
  EXPECT_EQ([[nib_ storeContentViewController] rootNode], nil);  // cancelled: nothing loaded
}

// Also after the window manager has iconified the sheet, which some offer
// whatever the sheet asks for: it comes back with its parent at once.
TEST_F(RealWindowsTest, TermsSheetTakesReturnAsAgreeAlsoAfterBeingIconified) {
  Build(false);
  NSWindow* terms = [nib_ licenseSheet];
  WindowScript script;
  script.When([&] { return IsUp(terms); }, [] {})
      .After(0.3, Shot("terms-sheet"))
      .When([] { return true; }, [&] { IconifyThroughWindowSystem(terms); })
      .After(0.5, [] {})
      .When([&] { return [Main() isVisible] && ![Main() isMiniaturized] && [terms isKeyWindow]; },
            [&] { PressKey(terms, kReturnKey); })
      .When([&] { return !IsUp(terms) && ![terms isVisible]; }, [] {});
  ASSERT_TRUE(script.Run(30)) << "steps run: " << script.StepsRun();
  EXPECT_TRUE([Defaults() boolForKey:kLicenseAgreedDefault]);
}

// Escape, or the window manager's Close, on the terms is their Disagree:
// the application quits (exit status 0), and the terms never just go away.
TEST_F(RealWindowsTest, TermsSheetLeftWithEscapeOrCloseBoxQuits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool closeBox : {false, true}) {
    EXPECT_EXIT(
        {
          Build(false);
          NSWindow* terms = [nib_ licenseSheet];
          WindowScript script;
          script.When([&] { return IsUp(terms); }, [] {})
              .After(0.3, [&] {
                if (closeBox) {
                  CloseThroughWindowSystem(terms);
                } else {
                  [terms makeFirstResponder:FindSubview([terms contentView], [NSTextView class])];
                  PressKey(terms, kEscapeKey);  // in the terms' text
                }
              })
              .When([] { return false; }, [] {});
          script.Run(20);
        },
        testing::ExitedWithCode(0), "")
        << (closeBox ? "close box" : "Escape");
  }
}

// The folder panels are GNUstep's own; they show the application's title,
// message and button, and the same geometry at every showing.
TEST_F(RealWindowsTest, FolderPanelsShowTheApplicationsTitleMessageAndButton) {
  Build(true);
  Load(SampleMail());
  [gOutputFolder release];
  gOutputFolder = nil;  // the real output-folder panel
  NSWindow* source = [nib_ sourceSheet];
  NSWindow* panel = nil;
  auto panelUp = [&] {
    NSWindow* modal = [NSApp modalWindow];
    if (![modal isKindOfClass:[NSOpenPanel class]] || ![modal isVisible]) return false;
    panel = modal;
    return true;
  };
  std::vector<NSRect> frames;  // the shared panel's, at each showing
  auto checkAndCancel = [&](const char* shot, NSString* title, NSString* message, NSString* prompt) {
    return [=, &panel, &frames] {
      frames.push_back([panel frame]);
      SaveScreenshot(shots_, shot);
      EXPECT_NSEQ([panel title], title);
      EXPECT_NE(FindSubview([panel contentView], [NSTextField class], message), nil) << [message UTF8String];
      EXPECT_NE(FindSubview([panel contentView], [NSButton class], prompt), nil) << [prompt UTF8String];
      Click(FindSubview([panel contentView], [NSButton class], @"Cancel"));
    };
  };
  WindowScript script;
  script.When([] { return true; }, [&] { PressKey(Main(), @"o", kCommand); })
      .When([&] { return IsUp(source); }, [] {})
      .After(0.3, [&] { Click(FindSubview([source contentView], [NSButton class],
                                          @"Any mail folder or exported mailboxes...")); })
      .When(panelUp, [] {})
      .After(0.3, checkAndCancel("source-folder-panel", @"Open Mail Folder",
                                 @"Select the Mail Folder or Exported Mailbox root.", @"Open"))
      .When([&] { return ![panel isVisible]; }, [&] { PressKey(Main(), @"e", kCommand); })
      .When(panelUp, [] {})
      .After(0.3, checkAndCancel("output-panel", @"Choose Output Folder",
                                 @"Select a folder to save converted PST file:", @"Save"))
      .When([&] { return ![panel isVisible] && [NSApp modalWindow] == nil; }, [] {});
  ASSERT_TRUE(script.Run(60)) << "steps run: " << script.StepsRun();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(NSEqualRects(frames[0], frames[1]))
      << NSStringFromRect(frames[0]).UTF8String << " then " << NSStringFromRect(frames[1]).UTF8String;
}

// The folder panels and the alerts are GNUstep's windows, without a close
// box of their own; a window manager offers Close on them anyway (and ends
// an application that does not take it). Close is the panel's Cancel and
// the alert's Ok.
TEST_F(RealWindowsTest, CloseBoxOnAFolderPanelOrAnAlertIsItsCancelOrOk) {
  Build(true);
  Load(SampleMail());
  [gOutputFolder release];
  gOutputFolder = nil;  // the real output-folder panel
  NSWindow* modal = nil;  // retained: an alert's panel goes with its alert
  auto modalUp = [&](Class kind) {
    return [&, kind] {
      NSWindow* up = [NSApp modalWindow];
      if (![up isKindOfClass:kind] || ![up isVisible]) return false;
      [modal release];
      modal = [up retain];
      return true;
    };
  };
  auto gone = [&] { return ![modal isVisible] && [NSApp modalWindow] == nil; };
  WindowScript script;
  script.When([] { return true; }, [&] { PressKey(Main(), @"e", kCommand); })
      .When(modalUp([NSOpenPanel class]), [] {})
      .After(0.3, [&] {
        SaveScreenshot(shots_, "output-panel");
        CloseThroughWindowSystem(modal);
      })
      .When(gone, [&] {
        EXPECT_FALSE([SheetSession isSheetActive:[nib_ progressSheet]]);  // no run
        // Nothing ticked: Convert's alert.
        FolderViewController* tree = [nib_ folderViewController];
        [tree SetSelectedForTreeNode:[[nib_ storeContentViewController] rootNode] Value:NO FolderType:0
                     IncludeChildren:YES];
        [[nib_ outlineView] setNeedsDisplay:YES];
        PressKey(Main(), @"e", kCommand);
      })
      .When(modalUp([NSPanel class]), [] {})
      .After(0.3, [&] {
        SaveScreenshot(shots_, "nothing-ticked-alert");
        CloseThroughWindowSystem(modal);
      })
      .When(gone, [] {});
  const bool ran = script.Run(30);
  [modal release];
  ASSERT_TRUE(ran) << "steps run: " << script.StepsRun();
}

TEST_F(RealWindowsTest, SizeFieldTakesBackWhatItRefuses) {
  Build(true);
  NSTextField* field = [[nib_ mainWindowController] valueForKey:@"_pstMaxSizeField"];
  const struct {
    NSString* typed;
    NSString* shown;
    NSInteger stored;
  } cases[] = {
      {@"-5", @"5", 5}, {@"1x", @"1", 1}, {@"12", @"12", 12}, {@"1.5", @"15", 15}, {@"-", @"", 0}, {@" 7", @"7", 7},  // a blank alone is no number
  };
  WindowScript script;
  script.When([] { return true; }, [&] { Click(field); })
      .When([&] { return [field currentEditor] != nil; }, [] {});
  for (const auto& c : cases) {
    script.After(0.1, [&] {
      for (int i = 0; i < 4; ++i) PressKey(Main(), kDeleteKey);
      TypeText(Main(), c.typed);
    });
    script.After(0.3, [&] {
      EXPECT_NSEQ([[field currentEditor] string], c.shown) << [c.typed UTF8String];
      EXPECT_EQ([Defaults() integerForKey:kMaxPSTFileSizeDefault], c.stored) << [c.typed UTF8String];
    });
  }
  script.When([] { return true; }, Shot("size-field"));
  ASSERT_TRUE(script.Run(30)) << "steps run: " << script.StepsRun();
}

TEST_F(RealWindowsTest, ConversionShowsItsReportWhoseRulesDoNotWrapAndReturnClosesIt) {
  Build(true);
  Load(SampleMail());
  NSWindow* report = [nib_ reportSheet];
  ReportWindowController* reportController = [nib_ reportWindowController];
  NSTextView* text = (NSTextView*)FindSubview([report contentView], [NSTextView class], nil);
  ASSERT_NE(text, nil);
  std::vector<NSRect> alertFrames;
  auto answerAlert = [&](const char* shot) {
    return [&, shot] {
      NSWindow* alert = [NSApp modalWindow];
      if (alert == nil || alert == report) return;  // the log opened
      alertFrames.push_back([alert frame]);
      SaveScreenshot(shots_, shot);
      PressKey(alert, kReturnKey);
    };
  };
  WindowScript script;
  script.When([] { return true; }, [&] { PressKey(Main(), @"e", kCommand); })
      .When([&] { return IsUp(report) && [reportController reportTitle] != nil; }, [] {})
      .After(0.3, [&] {
        SaveScreenshot(shots_, "report-sheet");
        NSString* brief = [[reportController report] string];
        EXPECT_EQ(LaidOutLines(text), Paragraphs(brief));
        Click(FindSubview([report contentView], [NSButton class], @"Open Log"));
      })
      // Where no application opens text files, an alert names the log,
      // the same way every time.
      .After(1.0, answerAlert("open-log-alert"))
      .When([&] { return [NSApp modalWindow] == report; },
            [&] { Click(FindSubview([report contentView], [NSButton class], @"Open Log")); })
      .After(1.0, answerAlert("open-log-alert-again"))
      .When([&] { return [NSApp modalWindow] == report; }, [&] { PressKey(report, kReturnKey); })
      .When([&] { return !IsUp(report) && ![report isVisible]; }, [] {});
  ASSERT_TRUE(script.Run(60)) << "steps run: " << script.StepsRun();
  if (alertFrames.size() == 2) {
    EXPECT_TRUE(NSEqualRects(alertFrames[0], alertFrames[1]))
        << NSStringFromRect(alertFrames[0]).UTF8String << " then " << NSStringFromRect(alertFrames[1]).UTF8String;
  }
  const int code = [[State() objectForKey:kExportResultKey] intValue];
  EXPECT_TRUE(code == 0 || code == 3) << code;
}

// Enough messages that the run still goes on 0.4 s after its sheet shows:
// the engine makes the messages ahead on several threads.
const int kMessagesOfALongRun = 12000;

TEST_F(RealWindowsTest, CloseBoxOnTheProgressSheetCancelsTheRunAndShowsTheReport) {
  Build(true);
  Load([NSString stringWithUTF8String:MakeCopiedSource(OutputDir("ui/source"), kMessagesOfALongRun).c_str()]);
  NSWindow* progress = [nib_ progressSheet];
  NSWindow* report = [nib_ reportSheet];
  ReportWindowController* reportController = [nib_ reportWindowController];
  WindowScript script;
  script.When([] { return true; }, [&] { PressKey(Main(), @"e", kCommand); })
      .When([&] { return IsUp(progress); }, [] {})
      .After(0.4, [&] {
        SaveScreenshot(shots_, "progress-sheet");
        CloseThroughWindowSystem(progress);
      })
      .When([&] { return IsUp(report) && [reportController reportTitle] != nil; }, [] {})
      .After(0.3, [&] {
        SaveScreenshot(shots_, "report-sheet-cancelled");
        CloseThroughWindowSystem(report);  // its OK
      })
      .When([&] { return !IsUp(report) && ![report isVisible]; }, [] {});
  ASSERT_TRUE(script.Run(120)) << "steps run: " << script.StepsRun();
  EXPECT_NSEQ([State() objectForKey:kExportResultKey], [NSNumber numberWithInt:1]);
  EXPECT_NSEQ([reportController reportTitle], @"Operation aborted. Data was Partially exported.");
  EXPECT_EQ(LogOutcome(OutputLog()), "Operation aborted.");
  const PstcheckResult checked = Pstcheck(OutputPst());
  EXPECT_TRUE(checked.clean);
  if (checked.messages >= 0) {
    EXPECT_EQ(checked.messages, LogProcessedCount(OutputLog()));
  }
}

// The menu's key equivalents reach the application under a sheet too: while
// a conversion runs, Convert must not start a second run over the same
// folders (their items would be shared between the two), nor Open Source
// load another source under it.
TEST_F(RealWindowsTest, WhileARunGoesOnTheMenuStartsNothingElse) {
  Build(true);
  Load([NSString stringWithUTF8String:MakeCopiedSource(OutputDir("ui/source"), kMessagesOfALongRun).c_str()]);
  NSWindow* progress = [nib_ progressSheet];
  NSWindow* source = [nib_ sourceSheet];
  NSWindow* report = [nib_ reportSheet];
  ReportWindowController* reportController = [nib_ reportWindowController];
  WindowScript script;
  script.When([] { return true; }, [&] { PressKey(Main(), @"e", kCommand); })
      .When([&] { return IsUp(progress); }, [] {})
      .After(0.2, [&] {
        PressKey(progress, @"e", kCommand);
        PressKey(progress, @"o", kCommand);
      })
      .After(0.2, [&] {
        EXPECT_FALSE(IsUp(source));
        EXPECT_EQ([NSApp modalWindow], progress);
        PressKey(progress, kEscapeKey);  // its Cancel
      })
      .When([&] { return IsUp(report) && [reportController reportTitle] != nil; }, [&] { PressKey(report, kReturnKey); })
      .When([&] { return !IsUp(report) && ![report isVisible]; }, [] {});
  ASSERT_TRUE(script.Run(120)) << "steps run: " << script.StepsRun();
  EXPECT_FALSE(std::filesystem::exists(output_ + "/Exported PST Files (1)"));
  EXPECT_EQ(LogOutcome(OutputLog()), "Operation aborted.");
}

// Quit while a conversion runs: the run is cancelled as by its Cancel
// button, its files committed and closed with the log's summary, and then
// the process ends.
TEST_F(RealWindowsTest, QuitDuringARunEndsTheProcessOnceTheRunIsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string source = MakeCopiedSource(OutputDir("ui/source"), kMessagesOfALongRun);
  EXPECT_EXIT(
      {
        Build(true);
        Load([NSString stringWithUTF8String:source.c_str()]);
        NSWindow* progress = [nib_ progressSheet];
        WindowScript script;
        script.When([] { return true; }, [&] { PressKey(Main(), @"e", kCommand); })
            .When([&] { return IsUp(progress); }, [] {})
            .After(0.4, [&] { PressKey(progress, @"q", kCommand); })
            .When([] { return false; }, [] {});
        script.Run(120);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(LogOutcome(OutputLog()), "Operation aborted.");
  const PstcheckResult checked = Pstcheck(OutputPst());
  EXPECT_TRUE(checked.clean);
  if (checked.messages >= 0) {
    EXPECT_EQ(checked.messages, LogProcessedCount(OutputLog()));
  }
}

}  // namespace
