// The blackboard of the workflow: the values one step hands to the next, under
// fixed keys, and the main window that parents every sheet. One instance,
// made by the main nib; it lives for the whole process.
#pragma once
#import <AppKit/AppKit.h>

// The workflow dictionary's keys.
extern NSString* const kMailFolderPathKey;   // NSString: the chosen source folder
extern NSString* const kSourceFormatKey;     // NSNumber: the loaded store's StoreType
extern NSString* const kSelectedItemsKey;    // NSArray of FolderNodeData
extern NSString* const kMergeContactsKey;    // NSNumber YES, present while the option is on
extern NSString* const kMergeCalendarKey;    // NSNumber YES, present while the option is on
extern NSString* const kExportPathKey;       // NSString: chosen folder, then the run's output folder
extern NSString* const kLogReportPathKey;    // NSString: the detailed log file
extern NSString* const kBriefReportPathKey;  // NSString: the brief report text itself
extern NSString* const kExportResultKey;     // NSNumber: the run's result code

@interface AppStateData : NSObject {
  NSMutableDictionary* _stateData;  // never emptied; each step overwrites its own keys
  NSWindow* _mainWindow;            // outlet
}
// The instance registered by awakeFromNib; nil before that.
+ (AppStateData*)getSingleton;
- (NSMutableDictionary*)_stateData;
- (NSWindow*)_mainWindow;
@end
