// One conversion run on the export thread: output folder, log, logger,
// provider and adapters, then the export driver, behind the progress sheet.
// The results are left in the workflow dictionary before completion is reported.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/WorkflowStepCompletionHandlerDelegate.h"
#include "ui/ExportRun.h"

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
- (void)beginProgress:(NSWindow*)window;
- (void)endProgress;
- (IBAction)clickCancel:(id)sender;
// Main thread: the alert when the run's output folder cannot be made.
- (void)showOutputFolderAlert:(NSString*)reason;
- (void)postProgressMessage:(NSString*)text;
- (void)postFilePath:(NSString*)text;
- (void)postCurrentProgressLabel:(NSString*)text;
- (void)postCurrentProgressValue:(NSNumber*)value;
- (void)postOverallFoldersLabel:(NSString*)text;
- (void)postOverallItemsLabel:(NSString*)text;
- (void)postOverallProgressValue:(NSNumber*)value;
@end
