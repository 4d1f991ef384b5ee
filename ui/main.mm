// Start-up: the registered defaults, the tool-tip delay, the termination
// signals, then the application.
#import <AppKit/AppKit.h>

#import "ui/AppDelegate.h"
#import "ui/MainNib.h"
#import "ui/TerminationSignals.h"
#include "platform/utf8_paths.h"

int main(int argc, const char** argv) {
  platform::UseUtf8Paths();
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  NSUserDefaults* defaults = [NSUserDefaults standardUserDefaults];
  NSString* defaultsPath = [[NSBundle mainBundle] pathForResource:@"UserDefaults" ofType:@"plist"];
  NSDictionary* registered = [NSDictionary dictionaryWithContentsOfFile:defaultsPath];
  if (registered != nil) [defaults registerDefaults:registered];
  [defaults setObject:[NSNumber numberWithInt:250] forKey:@"NSInitialToolTipDelay"];
  // The main nib's objects, made before the application runs as loading it would.
  [NSApplication sharedApplication];
  MainNib* nib = [MainNib loadMainNib];
  ReceiveTerminationSignals([nib appDelegate], @selector(terminationSignalReceived:));
  const int result = NSApplicationMain(argc, argv);
  [pool release];
  return result;
}
