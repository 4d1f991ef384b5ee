#import "ui/SheetWindow.h"

#import "ui/WindowManagerClose.h"

static const unichar kEscapeCharacter = 0x1B;

@implementation SheetWindow

- (id)initWithContentSize:(NSSize)size title:(NSString*)title {
  self = [super initWithContentRect:NSMakeRect(0, 0, size.width, size.height)
                          styleMask:NSTitledWindowMask
                            backing:NSBackingStoreBuffered
                              defer:YES];
  if (self == nil) return nil;
  [self setTitle:title];
  [self setReleasedWhenClosed:NO];
  // A new window-system window at every showing: GNUstep places a window that
  // is shown again lower by the window manager's title bar, over a black band.
  [self setOneShot:YES];
  // Above its parent and out of the task bar: the window manager is told it
  // is a modal window.
  [self setLevel:NSModalPanelWindowLevel];
  return self;
}

- (void)setDefaultButton:(NSButton*)button {
  [button setKeyEquivalent:@"\r"];
  [self setDefaultButtonCell:[button cell]];
}

- (void)setCancelButton:(NSButton*)button {
  _cancelButton = button;
}

- (NSButton*)cancelButton {
  return _cancelButton;
}

// The window manager's Close, which GNUstep hands over as performClose:.
- (void)performClose:(id)sender {
  (void)sender;
  [_cancelButton performClick:self];
}

// GNUstep's own answer to Escape in a modal window ends its modal loop,
// leaving the sheet's controller waiting for an answer it never gets.
- (void)keyDown:(NSEvent*)event {
  NSString* characters = [event charactersIgnoringModifiers];
  if ([characters length] == 1 && [characters characterAtIndex:0] == kEscapeCharacter) {
    [_cancelButton performClick:self];
    return;
  }
  [super keyDown:event];
}

- (void)cancelOperation:(id)sender {
  (void)sender;
  [_cancelButton performClick:self];
}

- (void)orderWindow:(NSWindowOrderingMode)place relativeTo:(NSInteger)otherWindow {
  [super orderWindow:place relativeTo:otherWindow];
  if (place != NSWindowOut && [self isVisible]) AcceptWindowManagerClose(self);
}

@end
