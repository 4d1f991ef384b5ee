// Converts a source folder the way a user does in the window, headless: the
// same main nib and controllers, the source picked as through the source
// sheet, then Convert, with the output-folder panel answered by the folder
// given. Prints the report and where the PST files and the log went.
// Every alert's text goes to standard error instead of the screen, and ends
// the run with exit status 1; SIGTERM and SIGINT cancel the conversion as
// its Cancel button does, and the process ends with 128 + the signal's
// number once the files are closed, as the application does.
//
//   run_sample -SourceFolder FOLDER -OutputFolder FOLDER
//
// The folders come as "-Key value" options, which land in the argument
// domain of the user defaults: plain arguments would be taken by the
// application as documents to open.
#import <AppKit/AppKit.h>

#include <cstdio>

#import "ui/Alerts.h"
#import "ui/AppDelegate.h"
#import "ui/AppStateData.h"
#import "ui/LicenseAgreementController.h"
#import "ui/MainNib.h"
#import "ui/MainWindowController.h"
#import "ui/OpenDatabaseWindowController.h"
#import "ui/ReportWindowController.h"
#import "ui/SheetSession.h"
#import "ui/StoreContentViewController.h"
#import "ui/TerminationSignals.h"
#include "platform/utf8_paths.h"

static NSString* gOutputFolder = nil;
static bool gAlertShown = false;

// No one is at the screen to answer an alert.
static void PrintAlert(NSString* message, NSString* informativeText) {
  fprintf(stderr, "%s\n", [message UTF8String]);
  if ([informativeText length] != 0) fprintf(stderr, "%s\n", [informativeText UTF8String]);
  gAlertShown = true;
}

// The output-folder panel, answered with the folder given.
@interface SampleRunMainWindowController : MainWindowController
@end

@implementation SampleRunMainWindowController
- (void)chooseSavePath {
  [self exportToFolder:gOutputFolder];
}
@end

// Seconds: a load, and a whole conversion.
static const double kLoadTimeLimit = 600, kConversionTimeLimit = 24 * 3600;

// Runs the main run loop, handing the window system's events to their windows
// as the application's own loop does, until the condition holds or the
// seconds pass.
template <typename Condition>
static bool RunUntil(Condition condition, double seconds) {
  NSDate* limit = [NSDate dateWithTimeIntervalSinceNow:seconds];
  while (!condition()) {
    if ([limit timeIntervalSinceNow] <= 0) return false;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    NSEvent* event = [NSApp nextEventMatchingMask:NSAnyEventMask
                                        untilDate:[NSDate dateWithTimeIntervalSinceNow:0.05]
                                           inMode:NSDefaultRunLoopMode
                                          dequeue:YES];
    if (event != nil) [NSApp sendEvent:event];
    [pool release];
  }
  return true;
}

int main(int argc, const char** argv) {
  platform::UseUtf8Paths();
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSUserDefaults* options = [NSUserDefaults standardUserDefaults];
  NSString* source = [options stringForKey:@"SourceFolder"];
  gOutputFolder = [[options stringForKey:@"OutputFolder"] retain];
  if (argc < 1 || source == nil || gOutputFolder == nil) {
    fprintf(stderr, "usage: %s -SourceFolder FOLDER -OutputFolder FOLDER\n", argv[0]);
    return 2;
  }

  NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
  NSDictionary* registered =
      [NSDictionary dictionaryWithContentsOfFile:[[NSBundle mainBundle] pathForResource:@"UserDefaults" ofType:@"plist"]];
  if (registered != nil) [defaults registerDefaults:registered];

  [NSApplication sharedApplication];
  MainNib* nib = [MainNib loadMainNibWithMainWindowControllerClass:[SampleRunMainWindowController class]];
  ReceiveTerminationSignals([nib appDelegate], @selector(terminationSignalReceived:));
  SetAlertReporter(PrintAlert);
  [NSApp finishLaunching];
  // This run accepts the terms for itself only; nothing is saved.
  NSMutableDictionary* arguments =
      [NSMutableDictionary dictionaryWithDictionary:[defaults volatileDomainForName:NSArgumentDomain]];
  [arguments setObject:[NSNumber numberWithBool:YES] forKey:kLicenseAgreedDefault];
  [defaults removeVolatileDomainForName:NSArgumentDomain];
  [defaults setVolatileDomain:arguments forName:NSArgumentDomain];
  [[nib mainWindow] makeKeyAndOrderFront:nil];

  StoreContentViewController* store = [nib storeContentViewController];
  [[nib openDatabaseWindowController] localFolderSelectionCompleted:source];
  if (!RunUntil([&] { return ![store folderLoading] || gAlertShown; }, kLoadTimeLimit) || [store rootNode] == nil) {
    fprintf(stderr, "the source folder did not load: %s\n", [source UTF8String]);
    return 1;
  }
  [[nib mainWindowController] clickConvert:nil];
  ReportWindowController* report = [nib reportWindowController];
  if (!RunUntil([&] { return ([SheetSession isSheetActive:[nib reportSheet]] && [report reportTitle] != nil) || gAlertShown; },
                kConversionTimeLimit) || gAlertShown) {
    fprintf(stderr, "the conversion did not finish\n");
    return 1;
  }
  // Time to look at the report sheet, when asked for.
  const char* pause = getenv("QUORVANE_SAMPLE_PAUSE");
  if (pause != nullptr) RunUntil([] { return false; }, atof(pause));

  NSDictionary* state = [[AppStateData getSingleton] _stateData];
  printf("%s\n\n%s\n", [[report reportTitle] UTF8String], [[[report report] string] UTF8String]);
  printf("PST files: %s\n", [[state objectForKey:kExportPathKey] UTF8String]);
  printf("Log:       %s\n", [[state objectForKey:kLogReportPathKey] UTF8String]);
  const int result = [[state objectForKey:kExportResultKey] intValue];
  [pool release];
  return result == 0 || result == 3 ? 0 : 1;
}
