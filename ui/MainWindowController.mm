#import "ui/MainWindowController.h"

#import "ui/Alerts.h"
#import "ui/FilePanels.h"
#import "ui/MainThread.h"
#import "ui/SheetSession.h"
#import "ui/AppStateData.h"
#import "ui/LicenseAgreementController.h"
#import "ui/OnlyIntegerValueFormatter.h"
#import "ui/ProgressViewController.h"
#import "ui/ReportWindowController.h"
#import "ui/StoreContentViewController.h"

static const int kPanelOK = 1;

@implementation MainWindowController

@synthesize appName, aboutTitle, hideTitle, quitTitle, _hasOpenFiles;

- (void)dealloc {
  [appName release];
  [aboutTitle release];
  [hideTitle release];
  [quitTitle release];
  [_lastSaveFolder release];
  [super dealloc];
}

- (void)awakeFromNib {
  NSString* name = [[NSBundle mainBundle] objectForInfoDictionaryKey:@"CFBundleName"];
  if (name == nil) name = [[NSProcessInfo processInfo] processName];
  [self setAppName:name];
  [self setAboutTitle:[NSString stringWithFormat:@"About %@", name]];
  [self setHideTitle:[NSString stringWithFormat:@"Hide %@", name]];
  [self setQuitTitle:[NSString stringWithFormat:@"Quit %@", name]];
  [self set_hasOpenFiles:NO];
  [_mainWindow setTitle:name];
  [_mainToolbar setAllowsUserCustomization:NO];
  [_mainToolbar setAutosavesConfiguration:YES];
  [_pstMaxSizeField setFormatter:[[[OnlyIntegerValueFormatter alloc] init] autorelease]];
}

- (void)windowDidBecomeMain:(NSNotification*)notification {
  (void)notification;
  if (![[NSUserDefaults standardUserDefaults] boolForKey:kLicenseAgreedDefault])
    [_licenseAgreementController beginLicenseAgreement:self];
}

- (void)windowWillClose:(NSNotification*)notification {
  (void)notification;
  [NSApp terminate:self];
}

- (BOOL)validateToolbarItem:(NSToolbarItem*)item {
  if ([item tag] == kConvertToolbarItemTag) return _hasOpenFiles;
  return YES;
}

// The menu's Convert, like the toolbar's, and not while a sheet is up.
- (BOOL)validateMenuItem:(NSMenuItem*)item {
  if ([item action] == @selector(clickConvert:)) return _hasOpenFiles && ![SheetSession isAnySheetOrPanelUp];
  return YES;
}

- (IBAction)clickConvert:(id)sender {
  (void)sender;
  // The menu's key equivalent reaches here under a sheet too: a second run
  // would share the running one's folders, and a second panel its panel.
  if ([SheetSession isAnySheetOrPanelUp]) return;
  if ([[_storeContentViewController getSelectedItems] count] == 0) {
    [self showNothingSelectedAlert];
    return;
  }
  [self startExport];
}

- (void)showNothingSelectedAlert {
  ShowAlertSheet(_mainWindow, @"No folder for processing !", @"");
}

- (void)startExport {
  NSMutableDictionary* state = [[AppStateData getSingleton] _stateData];
  [state setObject:[_storeContentViewController getSelectedItems] forKey:kSelectedItemsKey];
  if ([_storeContentViewController mergeContacts])
    [state setObject:[NSNumber numberWithBool:YES] forKey:kMergeContactsKey];
  else
    [state removeObjectForKey:kMergeContactsKey];
  if ([_storeContentViewController mergeCalendar])
    [state setObject:[NSNumber numberWithBool:YES] forKey:kMergeCalendarKey];
  else
    [state removeObjectForKey:kMergeCalendarKey];
  [self chooseSavePath];
}

- (NSString*)savePanelDirectory {
  if (_lastSaveFolder != nil) return _lastSaveFolder;
  // Without a Desktop (many desktops of Linux have none), the Documents
  // folder, else the home folder, rather than wherever the panel was last.
  const NSSearchPathDirectory candidates[] = {NSDesktopDirectory, NSDocumentDirectory};
  for (NSSearchPathDirectory candidate : candidates) {
    NSArray* found = NSSearchPathForDirectoriesInDomains(candidate, NSUserDomainMask, YES);
    if ([found count] == 0) continue;
    NSString* folder = [[found objectAtIndex:0] stringByExpandingTildeInPath];
    BOOL isFolder = NO;
    if ([[NSFileManager defaultManager] fileExistsAtPath:folder isDirectory:&isFolder] && isFolder) return folder;
  }
  return NSHomeDirectory();
}

- (void)chooseSavePath {
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  [panel setCanChooseDirectories:YES];
  [panel setCanChooseFiles:NO];
  [panel setCanCreateDirectories:YES];
  [panel setShowsHiddenFiles:NO];
  PrepareFolderPanel(panel, @"Choose Output Folder", @"Select a folder to save converted PST file:", @"Save");
  [panel beginSheetForDirectory:[self savePanelDirectory]
                           file:nil
                 modalForWindow:_mainWindow
                  modalDelegate:self
                 didEndSelector:@selector(savePanelDidEnd:returnCode:contextInfo:)
                    contextInfo:NULL];
}

- (void)savePanelDidEnd:(NSOpenPanel*)panel returnCode:(int)code contextInfo:(void*)context {
  (void)context;
  [SheetSession endSheet:panel];
  [panel orderOut:self];
  if (code != kPanelOK) return;
  [self exportToFolder:[[panel URL] path]];
}

- (void)exportToFolder:(NSString*)path {
  [_lastSaveFolder release];
  _lastSaveFolder = [path copy];
  [[[AppStateData getSingleton] _stateData] setObject:path forKey:kExportPathKey];
  [_progressViewController performSelectorInBackground:@selector(doExport:) withObject:_mainWindow];
}

- (void)workflowStepCompleted:(id)sender {
  if (sender == _progressViewController) {
    PerformOnMainThread(_reportWindowController, @selector(beginReport:), _mainWindow, NO);
  } else if (sender == _openDatabaseWindowController) {
    [_storeContentViewController loadStore:[[[AppStateData getSingleton] _stateData] objectForKey:kMailFolderPathKey]];
    [self set_hasOpenFiles:YES];
  }
}

@end
