#import "ui/LoadingProgressController.h"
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
  [self performSelectorOnMainThread:@selector(setProgressMessage:) withObject:message waitUntilDone:NO];
}

- (void)updateFilePath:(NSString*)path {
  [self performSelectorOnMainThread:@selector(setFilePath:) withObject:path waitUntilDone:NO];
}

- (IBAction)clickCancel:(id)sender {
  (void)sender;
  cancel = YES;
}

@end
