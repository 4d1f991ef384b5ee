#import "ui/OpenDatabaseWindowController.h"

#include <exception>

#import "ui/Alerts.h"
#import "ui/FilePanels.h"
#import "ui/SheetSession.h"
#import "ui/AppDelegate.h"
#import "ui/AppStateData.h"
#import "ui/WideText.h"
#include "platform/bookmark.h"

NSString* const kMailLibraryFolderBookMarkDefault = @"MailLibraryFolderBookMark";

static NSString* const kMailLibraryWithTilde = @"~/Library/Mail";
static NSString* const kMailLibrarySuffix = @"Library/Mail";
static NSString* const kSupportAddress = @"support@quorvane.example";
static const int kPanelOK = 1;

@implementation OpenDatabaseWindowController

- (void)dealloc {
  [_openDatabaseWindow release];
  [_lastOpenFolder release];
  [super dealloc];
}

- (IBAction)beginDatabaseSelection:(id)sender {
  (void)sender;
  // The menu's key equivalent reaches here under a sheet too: a source
  // loaded now would replace the one a run or a load is reading.
  if ([SheetSession isAnySheetOrPanelUp]) return;
  [SheetSession beginSheet:_openDatabaseWindow modalForWindow:[[AppStateData getSingleton] _mainWindow]];
}

- (BOOL)validateMenuItem:(NSMenuItem*)item {
  if ([item action] == @selector(beginDatabaseSelection:)) return ![SheetSession isAnySheetOrPanelUp];
  return YES;
}

- (IBAction)clickCancel:(id)sender {
  (void)sender;
  [SheetSession endSheet:_openDatabaseWindow];
  [_openDatabaseWindow orderOut:self];
}

- (IBAction)clickLoadMailDatabase:(id)sender {
  (void)sender;
  [self localFolderSelectionCompleted:[kMailLibraryWithTilde stringByExpandingTildeInPath]];
}

- (IBAction)clickBrowseLibrary:(id)sender {
  [self clickCancel:sender];
  NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
  [defaults setObject:kMailLibraryWithTilde forKey:@"NSNavLastRootDirectory"];
  [defaults setObject:kMailLibraryWithTilde forKey:@"NSNavLastCurrentDirectory"];
  [defaults synchronize];
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  [panel setCanChooseDirectories:YES];
  [panel setShowsHiddenFiles:YES];
  PrepareFolderPanel(panel, @"Open Library/Mail", @"Click on Open button to load your \"Library/Mail\" folder.", @"Open");
  [panel beginSheetForDirectory:nil
                           file:nil
                 modalForWindow:[[AppStateData getSingleton] _mainWindow]
                  modalDelegate:self
                 didEndSelector:@selector(openLibraryPanelDidEnd:returnCode:contextInfo:)
                    contextInfo:NULL];
}

- (NSString*)acceptedLibraryPath:(NSString*)path {
  if (path != nil && [path hasSuffix:kMailLibrarySuffix] && [[NSFileManager defaultManager] fileExistsAtPath:path])
    return path;
  return nil;
}

- (void)openLibraryPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)code contextInfo:(void*)context {
  (void)context;
  [SheetSession endSheet:panel];
  [panel orderOut:self];
  if (code != kPanelOK) return;
  NSString* path = [self acceptedLibraryPath:[[panel URL] path]];
  if (path != nil) {
    try {
      const std::string bookmark = platform::MakeDirectoryBookmark(NSStringToFileSystemPath(path));
      [[NSUserDefaults standardUserDefaults] setObject:[NSData dataWithBytes:bookmark.data() length:bookmark.size()]
                                                forKey:kMailLibraryFolderBookMarkDefault];
    } catch (const std::exception&) {
      // No bookmark is stored; the pick itself stands.
    }
  }
  [self localFolderSelectionCompleted:path];
}

- (IBAction)clickOpen:(id)sender {
  [self clickCancel:sender];
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  [panel setCanChooseDirectories:YES];
  [panel setCanChooseFiles:NO];
  [panel setShowsHiddenFiles:YES];
  PrepareFolderPanel(panel, @"Open Mail Folder", @"Select the Mail Folder or Exported Mailbox root.", @"Open");
  // GNUstep opens a panel given no folder at the process's working folder.
  [panel beginSheetForDirectory:(_lastOpenFolder != nil ? _lastOpenFolder : NSHomeDirectory())
                           file:nil
                 modalForWindow:[[AppStateData getSingleton] _mainWindow]
                  modalDelegate:self
                 didEndSelector:@selector(openPanelDidEnd:returnCode:contextInfo:)
                    contextInfo:NULL];
}

- (void)openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)code contextInfo:(void*)context {
  (void)context;
  [SheetSession endSheet:panel];
  [panel orderOut:self];
  if (code != kPanelOK) return;
  NSString* path = [[panel URL] path];
  [_lastOpenFolder release];
  _lastOpenFolder = [path copy];
  [self localFolderSelectionCompleted:path];
}

- (void)localFolderSelectionCompleted:(NSString*)path {
  [self clickCancel:nil];
  if (path == nil) {
    [self showAccessAlert];
    return;
  }
  [[[AppStateData getSingleton] _stateData] setObject:path forKey:kMailFolderPathKey];
  [_workflowStepCompletionHandler workflowStepCompleted:self];
}

- (void)showAccessAlert {
  NSString* message =
      [NSString stringWithFormat:@"%@%@.",
                                 @"Please ensure that you select \"Library/Mail\" folder located in your User Home "
                                 @"Directory.\n\nIf you are having trouble locating  your \"[User Home]/Library/Mail\" "
                                 @"folder then please contact for support at ",
                                 kSupportAddress];
  ShowAlertSheet([[AppStateData getSingleton] _mainWindow], @"Failed to Access [User Home]/Library/Mail folder.",
                 message);
}

// A folder dropped on the sheet's drop view is picked as through the any-folder panel.
- (void)setPath:(NSString*)path {
  [self localFolderSelectionCompleted:path];
}

- (IBAction)openGuide:(id)sender {
  (void)sender;
  [[NSWorkspace sharedWorkspace] openFile:BundleResourceFilePath(@"Database Guide.pdf")];
}

@end
