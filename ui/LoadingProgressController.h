// The loading sheet shown while a source store loads, with its cancel button.
#pragma once
#import <AppKit/AppKit.h>

@interface LoadingProgressController : NSObject {
  NSWindow* progressWindow;  // outlet: the sheet
  NSString* progressMessage;
  NSString* filePath;
  BOOL cancel;  // set by the main thread, read by the loader thread
}
@property(retain) NSString* progressMessage;
@property(retain) NSString* filePath;
@property BOOL cancel;
- (NSWindow*)progressWindow;
- (void)beginProgress:(NSWindow*)parent;
- (void)endProgress;
// Sets progressMessage on the main thread without waiting.
- (void)updateProgressMessage:(NSString*)message;
// Sets filePath on the main thread without waiting.
- (void)updateFilePath:(NSString*)path;
- (IBAction)clickCancel:(id)sender;
@end
