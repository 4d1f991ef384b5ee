// The report sheet after a run: a title for the result, the brief report, the
// paths of the output folder and of the log, with buttons to reveal and open them.
#pragma once
#import <AppKit/AppKit.h>

@interface ReportWindowController : NSObject {
  NSWindow* _reportWindow;  // outlet: the sheet
  NSString* reportTitle;
  NSAttributedString* report;
  NSString* footer1;
  NSString* footer2;
}
@property(retain) NSString* reportTitle;
@property(retain) NSAttributedString* report;
@property(retain) NSString* footer1;
@property(retain) NSString* footer2;
// Main thread: fills the texts from the workflow dictionary and shows the sheet.
- (void)beginReport:(NSWindow*)window;
- (IBAction)locateOutput:(id)sender;
- (IBAction)openLogReport:(id)sender;
- (IBAction)clickOk:(id)sender;
@end
