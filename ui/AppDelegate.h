// The application's delegate: the menu's user-guide action, and the way the
// application ends: a Quit (menu, terms refused, main window closed, or a
// termination signal) first cancels a running conversion and waits for it
// to close its files, then always ends the process.
#pragma once
#import <AppKit/AppKit.h>

@class ProgressViewController;

@interface AppDelegate : NSObject {
  ProgressViewController* _progressViewController;  // outlet
  int _exitStatus;  // the process's exit status once it quits
}
// Opens the bundle's "Help - Quorvane.pdf" in the default viewer.
- (IBAction)openUserGuide:(id)sender;
// Cancels a running conversion (the process ends when it has ended), or
// ends the process now.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender;
// Main thread: SIGTERM or SIGINT arrived (an NSNumber); quits as Quit does,
// with the exit status 128 + the signal's number.
- (void)terminationSignalReceived:(NSNumber*)signalNumber;
@end

// The path of a file in the main bundle's resource folder, standardized.
NSString* BundleResourceFilePath(NSString* fileName);
