// One conversion run on the export thread: output folder, log, logger,
// provider and adapters, then the export driver, behind the progress sheet.
// The results are left in the workflow dictionary before completion is reported.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/WorkflowStepCompletionHandlerDelegate.h"
#include "ui/ExportRun.h"
#include "ui/ProgressDisplayState.h"

extern NSString* const kMaxPSTFileSizeDefault;  // "maxPSTFileSize", units of 2^30 bytes

// The provider's options of a run: merge types 2 (contacts) then 1
// (calendar) for the keys present, the size limit from maxPSTFileSize, and
// the bundle's template.
ExportOutputOptions OutputOptionsFromState(NSDictionary* state, NSUserDefaults* defaults);

@interface ProgressViewController : NSObject {
  NSWindow* progressWindowDetailed;                                // outlet: the progress sheet
  id<WorkflowStepCompletionHandlerDelegate> workflowStepHandler;  // outlet
  NSString* progressMessage;
  NSString* filePath;
  NSString* currentProgressLabel;
  NSNumber* currentProgressValue;  // percent of the current folder, or nil
  NSString* overallFoldersLabel;
  NSString* overallItemsLabel;
  NSNumber* overallProgressValue;  // percent of the run, or nil
  BOOL _cancelProgress;            // written by the main thread, read by the export thread
  ProgressDisplayState _progressDisplay;  // what the export thread leaves for the sheet
  NSTimer* _progressTimer;                // shows the latest display while the sheet is up
  BOOL _runActive;                        // from the start of doExport: to its end
  BOOL _quitsWhenRunEnds;                 // a Quit waits for the run it cancelled
}
@property(retain) NSString* progressMessage;
@property(retain) NSString* filePath;
@property(retain) NSString* currentProgressLabel;
@property(retain) NSNumber* currentProgressValue;
@property(retain) NSString* overallFoldersLabel;
@property(retain) NSString* overallItemsLabel;
@property(retain) NSNumber* overallProgressValue;
@property BOOL _cancelProgress;

// Export thread.
- (void)doExport:(NSWindow*)window;
// Main thread: shows the sheet and, while it is up, the latest progress
// about ten times a second.
- (void)beginProgress:(NSWindow*)window;
// Main thread: shows the final progress, removes the sheet and reports
// completion (or quits, when a Quit is waiting for the run).
- (void)endProgress;
- (IBAction)clickCancel:(id)sender;
// Main thread: the alert when the run's output folder cannot be made.
- (void)showOutputFolderAlert:(NSString*)reason;
// The display the export thread's presenter writes into.
- (ProgressDisplayState*)progressDisplayState;
// Main thread: the sheet's properties take the latest display, where it changed.
- (void)showLatestProgress;
// Main thread, for a Quit: when a run is under way, cancels it as the Cancel
// button does, has the application quit once the run has closed its files,
// and answers YES; answers NO when no run is under way.
- (BOOL)cancelRunAndQuitWhenItEnds;
- (BOOL)quitsWhenRunEnds;
@end
