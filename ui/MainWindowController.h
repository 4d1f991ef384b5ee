// The main window, its toolbar and the Convert action; dispatches between the
// steps of the workflow as each reports completion.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/WorkflowStepCompletionHandlerDelegate.h"

@class LicenseAgreementController, OpenDatabaseWindowController, ProgressViewController, ReportWindowController,
    StoreContentViewController;

// The Convert toolbar item's tag.
enum { kConvertToolbarItemTag = 2 };

@interface MainWindowController : NSObject <WorkflowStepCompletionHandlerDelegate> {
  NSWindow* _mainWindow;
  ProgressViewController* _progressViewController;
  StoreContentViewController* _storeContentViewController;
  ReportWindowController* _reportWindowController;
  OpenDatabaseWindowController* _openDatabaseWindowController;
  LicenseAgreementController* _licenseAgreementController;
  NSToolbar* _mainToolbar;
  NSTextField* _pstMaxSizeField;
  NSString* appName;
  NSString* aboutTitle;
  NSString* hideTitle;
  NSString* quitTitle;
  BOOL _hasOpenFiles;         // NO until a source has been picked
  NSString* _lastSaveFolder;  // the output-folder panel's last folder, this process only
}
@property(retain) NSString* appName;
@property(retain) NSString* aboutTitle;
@property(retain) NSString* hideTitle;
@property(retain) NSString* quitTitle;
@property BOOL _hasOpenFiles;

- (BOOL)validateToolbarItem:(NSToolbarItem*)item;
- (BOOL)validateMenuItem:(NSMenuItem*)item;
- (IBAction)clickConvert:(id)sender;
- (void)startExport;
- (void)chooseSavePath;
// The folder the output-folder panel opens on: the last one chosen, else the
// Desktop, else Documents, else the home folder (the first that exists).
- (NSString*)savePanelDirectory;
- (void)savePanelDidEnd:(NSOpenPanel*)panel returnCode:(int)code contextInfo:(void*)context;
// The panel's OK: remembers the folder, stores it under "ExportPath" and
// starts the export thread with the main window for its sheets.
- (void)exportToFolder:(NSString*)path;
// Main thread: the sheet for a Convert with nothing ticked.
- (void)showNothingSelectedAlert;
@end
