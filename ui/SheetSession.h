// Document-modal sheets on GNUstep. AppKit's beginSheet: returns at once and
// leaves the sheet up; GNUstep's runs the sheet's modal loop inside the call
// and returns only when the sheet ends, so a worker thread that waits for a
// sheet to show would wait for ever. These two keep AppKit's contract: begin
// returns at once and the sheet's modal loop starts on the next pass of the
// main run loop; end stops it (or cancels it before it started) and hides
// the sheet. A parent iconified while its sheet is up comes back with the
// sheet. Main thread only.
#pragma once
#import <AppKit/AppKit.h>

@interface SheetSession : NSObject
+ (void)beginSheet:(NSWindow*)sheet modalForWindow:(NSWindow*)parent;
// Harmless for a sheet that is not up (a panel whose own loop has ended).
+ (void)endSheet:(NSWindow*)sheet returnCode:(NSInteger)code;
+ (void)endSheet:(NSWindow*)sheet;
// GNUstep's modal loop notices a stop only when it next wakes (a timer does
// not wake it): an event is posted for it.
+ (void)wakeModalLoop;
// Whether the sheet was begun and has not ended.
+ (BOOL)isSheetActive:(NSWindow*)sheet;
// Whether any sheet was begun and has not ended, or a panel or an alert holds
// the application modal: nothing else may begin meanwhile.
+ (BOOL)isAnySheetOrPanelUp;
@end
