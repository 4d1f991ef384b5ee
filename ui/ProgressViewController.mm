#import "ui/ProgressViewController.h"

#include <exception>
#include <vector>

#import "ui/MainThread.h"
#import "ui/SheetSession.h"
#import "ui/AppStateData.h"
#import "ui/ITreeNodeData.h"
#import "ui/ObjectsOf.h"
#import "ui/ProgressPresenterWrapper.h"
#import "ui/WideText.h"
#include "engine/model/FolderType.h"
#include "engine/model/StoreType.h"
#include "ui/ExportRun.h"

NSString* const kMaxPSTFileSizeDefault = @"maxPSTFileSize";

using namespace TobrinxMIMEEngineCommon;

// maxPSTFileSize counts units of 2^30 bytes.
static const int kSizeLimitShift = 30;

// The template in the application's resources; empty lets the engine look it up.
static std::string BundleTemplatePath() {
  return NSStringToFileSystemPath([[NSBundle mainBundle] pathForResource:@"Template" ofType:@"bin"]);
}

ExportOutputOptions OutputOptionsFromState(NSDictionary* state, NSUserDefaults* defaults) {
  ExportOutputOptions options;
  if ([state objectForKey:kMergeContactsKey] != nil) options.mergeTypes.push_back(FolderType::Contacts);
  if ([state objectForKey:kMergeCalendarKey] != nil) options.mergeTypes.push_back(FolderType::Calendar);
  options.sizeLimit = static_cast<long>([defaults integerForKey:kMaxPSTFileSizeDefault]) << kSizeLimitShift;
  options.templatePath = BundleTemplatePath();
  return options;
}

@implementation ProgressViewController

@synthesize progressMessage, filePath, currentProgressLabel, currentProgressValue, overallFoldersLabel,
    overallItemsLabel, overallProgressValue, _cancelProgress;

- (void)dealloc {
  [progressWindowDetailed release];
  [progressMessage release];
  [filePath release];
  [currentProgressLabel release];
  [currentProgressValue release];
  [overallFoldersLabel release];
  [overallItemsLabel release];
  [overallProgressValue release];
  [super dealloc];
}

- (void)doExport:(NSWindow*)window {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSMutableDictionary* state = [[AppStateData getSingleton] _stateData];
  const std::string chosenFolder = NSStringToFileSystemPath([state objectForKey:kExportPathKey]);

  std::string outputFolder;
  try {
    outputFolder = CreateOutputFolder(chosenFolder);
  } catch (const std::exception& error) {
    // Nothing of the run has started: the user is told and may go on.
    PerformOnMainThread(self, @selector(showOutputFolderAlert:), [NSString stringWithUTF8String:error.what()], NO);
    [pool release];
    return;
  }
  [state setObject:FileSystemPathToNSString(outputFolder) forKey:kExportPathKey];
  _cancelProgress = NO;
  const std::string logPath = LogFilePath(outputFolder);

  std::vector<boost::shared_ptr<IAssetFolder>> folders;
  for (id<ITreeNodeData> item : ObjectsOf([state objectForKey:kSelectedItemsKey])) {
    boost::shared_ptr<IAssetFolder> folder = [item getFolder];
    if (folder) folders.push_back(folder);
  }
  [state setObject:FileSystemPathToNSString(logPath) forKey:kLogReportPathKey];

  const bool weightsAreItems = [[state objectForKey:kSourceFormatKey] intValue] == StoreType::AppleMailDatabase;
  boost::shared_ptr<ProgressPresenterWrapper> presenter(new ProgressPresenterWrapper(self, weightsAreItems));
  presenter->Reset();
  boost::shared_ptr<ICancelable> cancelable(new ProgressCancelableWrapper(self));
  ExportRun run(logPath);

  PerformOnMainThread(self, @selector(beginProgress:), window, YES);

  const ExportOutputOptions options = OutputOptionsFromState(state, [NSUserDefaults standardUserDefaults]);
  const int code = run.Run(presenter, folders, cancelable, outputFolder, options);

  [state setObject:[NSNumber numberWithInt:code] forKey:kExportResultKey];
  [state setObject:WStringToNSString(run.BriefReport()) forKey:kBriefReportPathKey];
  run.CloseLog();

  PerformOnMainThread(self, @selector(endProgress), nil, YES);
  [pool release];
}

- (void)beginProgress:(NSWindow*)window {
  [SheetSession beginSheet:progressWindowDetailed modalForWindow:window];
}

- (void)endProgress {
  [SheetSession endSheet:progressWindowDetailed returnCode:0];
  [progressWindowDetailed orderOut:self];
  [workflowStepHandler workflowStepCompleted:self];
}

- (IBAction)clickCancel:(id)sender {
  (void)sender;
  _cancelProgress = YES;
}

- (void)showOutputFolderAlert:(NSString*)reason {
  NSAlert* alert = [NSAlert alertWithMessageText:@"Failed to create the output folder."
                                   defaultButton:@"Ok"
                                 alternateButton:nil
                                     otherButton:nil
                       informativeTextWithFormat:@"%@", reason];
  [alert beginSheetModalForWindow:[[AppStateData getSingleton] _mainWindow]
                    modalDelegate:nil
                   didEndSelector:NULL
                      contextInfo:NULL];
}

- (void)postProgressMessage:(NSString*)text {
  PerformOnMainThread(self, @selector(setProgressMessage:), text, NO);
}

- (void)postFilePath:(NSString*)text {
  PerformOnMainThread(self, @selector(setFilePath:), text, NO);
}

- (void)postCurrentProgressLabel:(NSString*)text {
  PerformOnMainThread(self, @selector(setCurrentProgressLabel:), text, NO);
}

- (void)postCurrentProgressValue:(NSNumber*)value {
  PerformOnMainThread(self, @selector(setCurrentProgressValue:), value, NO);
}

- (void)postOverallFoldersLabel:(NSString*)text {
  PerformOnMainThread(self, @selector(setOverallFoldersLabel:), text, NO);
}

- (void)postOverallItemsLabel:(NSString*)text {
  PerformOnMainThread(self, @selector(setOverallItemsLabel:), text, NO);
}

- (void)postOverallProgressValue:(NSNumber*)value {
  PerformOnMainThread(self, @selector(setOverallProgressValue:), value, NO);
}

@end
