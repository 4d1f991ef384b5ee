#import "ui/LoadingProgressController.h"
#import "ui/MainThread.h"
#import "ui/SheetSession.h"

@implementation LoadingProgressController

@synthesize progressMessage, filePath, cancel;

- (void)dealloc {
  [progressMessage release];
  [filePath release];
  [progressWindow release];
  [super dealloc];
}

- (NSWindow*)progressWindow {
  return progressWindow;
}

- (void)beginProgress:(NSWindow*)parent {
  [SheetSession beginSheet:progressWindow modalForWindow:parent];
}

- (void)endProgress {
  [progressWindow orderOut:self];
  [SheetSession endSheet:progressWindow returnCode:0];
}

- (void)updateProgressMessage:(NSString*)message {
  PerformOnMainThread(self, @selector(setProgressMessage:), message, NO);
}

- (void)updateFilePath:(NSString*)path {
  PerformOnMainThread(self, @selector(setFilePath:), path, NO);
}

- (IBAction)clickCancel:(id)sender {
  (void)sender;
  cancel = YES;
}

@end
