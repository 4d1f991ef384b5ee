#import "ui/AppDelegate.h"

NSString* BundleResourceFilePath(NSString* fileName) {
  return [[[[NSBundle mainBundle] resourcePath] stringByAppendingPathComponent:fileName]
      stringByStandardizingPath];
}

@implementation AppDelegate

- (IBAction)openUserGuide:(id)sender {
  (void)sender;
  [[NSWorkspace sharedWorkspace] openFile:BundleResourceFilePath(@"Help - Quorvane.pdf")];
}

@end
