#import "ui/ProgressViewController.h"

#include <exception>
#include <limits>
#include <vector>

#import "ui/Alerts.h"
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

// The limit in bytes; a negative count (the field refuses one, but the
// defaults can be edited by hand) means none, and a count too large for a
// byte count is as good as none.
static long SizeLimitInBytes(NSInteger units) {
  if (units <= 0) return 0;
  const long most = std::numeric_limits<long>::max() >> kSizeLimitShift;
  return static_cast<long>(units > most ? most : units) << kSizeLimitShift;
}

// How often the progress sheet shows the latest progress, in seconds.
static const NSTimeInterval kProgressInterval = 0.1;

// The template in the application's resources; empty lets the engine look it up.
static std::string BundleTemplatePath() {
  return NSStringToFileSystemPath([[NSBundle mainBundle] pathForResource:@"Template" ofType:@"bin"]);
}

ExportOutputOptions OutputOptionsFromState(NSDictionary* state, NSUserDefaults* defaults) {
  ExportOutputOptions options;
  if ([state objectForKey:kMergeContactsKey] != nil) options.mergeTypes.push_back(FolderType::Contacts);
  if ([state objectForKey:kMergeCalendarKey] != nil) options.mergeTypes.push_back(FolderType::Calendar);
  options.sizeLimit = SizeLimitInBytes([defaults integerForKey:kMaxPSTFileSizeDefault]);
  options.templatePath = BundleTemplatePath();
  return options;
}

static BOOL SameValue(id shown, id latest) {
  return shown == latest || [shown isEqual:latest];
}

@interface ProgressViewController (Private)
- (void)progressTimerFired:(NSTimer*)timer;
- (void)quit;
- (void)show:(id)value forKey:(NSString*)key;
@end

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
  _runActive = YES;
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
  [self showLatestProgress];
  [SheetSession beginSheet:progressWindowDetailed modalForWindow:window];
  // The sheet's modal loop runs in the modal-panel mode.
  _progressTimer = [[NSTimer timerWithTimeInterval:kProgressInterval
                                            target:self
                                          selector:@selector(progressTimerFired:)
                                          userInfo:nil
                                           repeats:YES] retain];
  [[NSRunLoop currentRunLoop] addTimer:_progressTimer forMode:NSDefaultRunLoopMode];
  [[NSRunLoop currentRunLoop] addTimer:_progressTimer forMode:NSModalPanelRunLoopMode];
}

- (void)progressTimerFired:(NSTimer*)timer {
  (void)timer;
  [self showLatestProgress];
}

- (void)endProgress {
  [_progressTimer invalidate];
  [_progressTimer release];
  _progressTimer = nil;
  [self showLatestProgress];
  [SheetSession endSheet:progressWindowDetailed returnCode:0];
  [progressWindowDetailed orderOut:self];
  _runActive = NO;
  if (_quitsWhenRunEnds) {
    [self quit];
    return;
  }
  [workflowStepHandler workflowStepCompleted:self];
}

- (IBAction)clickCancel:(id)sender {
  (void)sender;
  _cancelProgress = YES;
}

- (void)showOutputFolderAlert:(NSString*)reason {
  _runActive = NO;
  if (_quitsWhenRunEnds) {
    [self quit];
    return;
  }
  ShowAlertSheet([[AppStateData getSingleton] _mainWindow], @"Failed to create the output folder.", reason);
}

// Once the current pass of the run loop is over, so that the export thread
// has been let go.
- (void)quit {
  PerformOnMainThread(NSApp, @selector(terminate:), self, NO);
}

- (BOOL)cancelRunAndQuitWhenItEnds {
  if (!_runActive) return NO;
  _quitsWhenRunEnds = YES;
  _cancelProgress = YES;
  return YES;
}

- (BOOL)quitsWhenRunEnds {
  return _quitsWhenRunEnds;
}

- (ProgressDisplayState*)progressDisplayState {
  return &_progressDisplay;
}

// Sets the property only when its value changes: every change redraws.
- (void)show:(id)value forKey:(NSString*)key {
  if (!SameValue([self valueForKey:key], value)) [self setValue:value forKey:key];
}

- (void)showLatestProgress {
  ProgressDisplay latest;
  if (!_progressDisplay.TakeIfChanged(latest)) return;
  [self show:WStringToNSString(latest.progressMessage) forKey:@"progressMessage"];
  [self show:WStringToNSString(latest.filePath) forKey:@"filePath"];
  [self show:WStringToNSString(latest.currentProgressLabel) forKey:@"currentProgressLabel"];
  [self show:(latest.hasCurrentProgressValue ? [NSNumber numberWithDouble:latest.currentProgressValue] : nil)
      forKey:@"currentProgressValue"];
  [self show:WStringToNSString(latest.overallFoldersLabel) forKey:@"overallFoldersLabel"];
  [self show:WStringToNSString(latest.overallItemsLabel) forKey:@"overallItemsLabel"];
  [self show:(latest.hasOverallProgressValue ? [NSNumber numberWithDouble:latest.overallProgressValue] : nil)
      forKey:@"overallProgressValue"];
}

@end
