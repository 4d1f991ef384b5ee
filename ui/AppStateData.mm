#import "ui/AppStateData.h"

NSString* const kMailFolderPathKey = @"MailFolderPath";
NSString* const kSourceFormatKey = @"SourceFormatKey";
NSString* const kSelectedItemsKey = @"SelectedItems";
NSString* const kMergeContactsKey = @"MergeContacts";
NSString* const kMergeCalendarKey = @"MergeCalendar";
NSString* const kExportPathKey = @"ExportPath";
NSString* const kLogReportPathKey = @"LogReportPath";
NSString* const kBriefReportPathKey = @"BriefReportPath";
NSString* const kExportResultKey = @"ExportResult";

static AppStateData* gSingleton = nil;

@implementation AppStateData

+ (AppStateData*)getSingleton {
  return gSingleton;
}

- (void)awakeFromNib {
  gSingleton = self;
  [_stateData release];
  _stateData = [[NSMutableDictionary alloc] init];
}

- (NSMutableDictionary*)_stateData {
  return _stateData;
}

- (NSWindow*)_mainWindow {
  return _mainWindow;
}

- (void)dealloc {
  if (gSingleton == self) gSingleton = nil;
  [_stateData release];
  [_mainWindow release];
  [super dealloc];
}

@end
