// The window of every sheet: its own title, no miniaturise, resize or close
// button, and the same place and size at every showing. Return presses its
// default button, Escape its cancel button, and so does a window manager's
// Close (some offer one whatever the window asks for): a sheet never closes
// itself, and never ends the process.
#pragma once
#import <AppKit/AppKit.h>

@interface SheetWindow : NSWindow {
  NSButton* _cancelButton;  // not retained: a subview of the sheet
}
// A sheet of the given content size and title, not released when closed.
- (id)initWithContentSize:(NSSize)size title:(NSString*)title;
// The button that Return presses; nil: none.
- (void)setDefaultButton:(NSButton*)button;
// The button that Escape and the window manager's Close press; nil: none,
// and both do nothing.
- (void)setCancelButton:(NSButton*)button;
- (NSButton*)cancelButton;
@end
