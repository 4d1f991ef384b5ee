// The source sheet: Apple Mail's own folder, a browse panel for it, any
// folder, or a folder dropped on its drop view. A successful pick is stored
// under "MailFolderPath" and reported as a finished workflow step.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/MailDBViewDnD.h"
#import "ui/WorkflowStepCompletionHandlerDelegate.h"

extern NSString* const kMailLibraryFolderBookMarkDefault;  // "MailLibraryFolderBookMark"

@interface OpenDatabaseWindowController : NSObject <MailDBPathDnDHandler> {
  NSWindow* _openDatabaseWindow;                                                   // outlet: the sheet
  id<WorkflowStepCompletionHandlerDelegate> _workflowStepCompletionHandler;       // outlet
  NSString* _lastOpenFolder;  // last folder of the any-folder panel, this process only
}
- (IBAction)beginDatabaseSelection:(id)sender;
// The menu's Open Source: not while a sheet is up.
- (BOOL)validateMenuItem:(NSMenuItem*)item;
- (IBAction)clickCancel:(id)sender;
- (IBAction)clickLoadMailDatabase:(id)sender;
- (IBAction)clickBrowseLibrary:(id)sender;
- (IBAction)clickOpen:(id)sender;
- (IBAction)openGuide:(id)sender;
- (void)openLibraryPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)code contextInfo:(void*)context;
- (void)openPanelDidEnd:(NSOpenPanel*)panel returnCode:(int)code contextInfo:(void*)context;
// The browse panel's rule: an existing path ending in "Library/Mail"; nil otherwise.
- (NSString*)acceptedLibraryPath:(NSString*)path;
- (void)localFolderSelectionCompleted:(NSString*)path;
// Main thread: the alert for a refused browse pick.
- (void)showAccessAlert;
@end
