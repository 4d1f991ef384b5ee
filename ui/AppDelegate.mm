#import "ui/AppDelegate.h"

#include <cstdio>
#include <cstdlib>

#import "ui/ProgressViewController.h"

// The shell's convention for a process ended by a signal.
static const int kSignalExitBase = 128;

NSString* BundleResourceFilePath(NSString* fileName) {
  return [[[[NSBundle mainBundle] resourcePath] stringByAppendingPathComponent:fileName]
      stringByStandardizingPath];
}

@implementation AppDelegate

- (void)dealloc {
  [_progressViewController release];
  [super dealloc];
}

- (IBAction)openUserGuide:(id)sender {
  (void)sender;
  [[NSWorkspace sharedWorkspace] openFile:BundleResourceFilePath(@"Help - Quorvane.pdf")];
}

- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  (void)sender;
  // The run's end asks again, once its files are committed and closed.
  if ([_progressViewController cancelRunAndQuitWhenItEnds]) return NSTerminateCancel;
  // GNUstep ends the process itself only when it terminates from its own run
  // loop outside any modal one: inside a sheet's or an alert's it closes the
  // windows and goes on, and outside [NSApp run] it does nothing.
  [[NSUserDefaults standardUserDefaults] synchronize];
  fflush(nullptr);
  exit(_exitStatus);
}

- (void)terminationSignalReceived:(NSNumber*)signalNumber {
  _exitStatus = kSignalExitBase + [signalNumber intValue];
  [NSApp terminate:self];
}

@end
