#import "ui/WindowManagerClose.h"

#import "ui/ObjectsOf.h"

#import <GNUstepGUI/GSDisplayServer.h>
#include <X11/Xlib.h>

#include <vector>

void AcceptWindowManagerClose(NSWindow* window) {
  GSDisplayServer* server = GSServerForWindow(window);
  if (server == nil || [window windowNumber] <= 0) return;
  // The X11 back end's server device is the Display, its window device the X window.
  if (![NSStringFromClass([server class]) hasPrefix:@"XG"]) return;
  Display* display = static_cast<Display*>([server serverDevice]);
  const Window xWindow = reinterpret_cast<Window>([server windowDevice:[window windowNumber]]);
  if (display == nullptr || xWindow == 0) return;

  Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  Atom* protocols = nullptr;
  int count = 0;
  if (XGetWMProtocols(display, xWindow, &protocols, &count) == 0) count = 0;
  for (int i = 0; i < count; ++i) {
    if (protocols[i] == deleteWindow) {
      XFree(protocols);
      return;
    }
  }
  std::vector<Atom> extended(protocols, protocols + count);
  extended.push_back(deleteWindow);
  if (protocols != nullptr) XFree(protocols);
  XSetWMProtocols(display, xWindow, extended.data(), static_cast<int>(extended.size()));
  XFlush(display);
}

@interface WindowManagerCloseObserver : NSObject
+ (void)windowDidBecomeKey:(NSNotification*)notification;
@end

@implementation WindowManagerCloseObserver
+ (void)windowDidBecomeKey:(NSNotification*)notification {
  AcceptWindowManagerClose([notification object]);
}
@end

void AcceptWindowManagerCloseOnEveryWindow() {
  static bool observing = false;
  if (observing) return;
  observing = true;
  [[NSNotificationCenter defaultCenter] addObserver:[WindowManagerCloseObserver class]
                                           selector:@selector(windowDidBecomeKey:)
                                               name:NSWindowDidBecomeKeyNotification
                                             object:nil];
}

// The button that Return presses, below the view; nil: none.
static NSButton* ReturnKeyButton(NSView* view) {
  for (NSView* subview : ObjectsOf([view subviews])) {
    if ([subview isKindOfClass:[NSButton class]] && [[(NSButton*)subview keyEquivalent] isEqualToString:@"\r"])
      return (NSButton*)subview;
    if (NSButton* found = ReturnKeyButton(subview)) return found;
  }
  return nil;
}

// GNUstep answers Close on a window without a close button with a beep, and
// leaves a modal panel up: a panel without one (an alert) presses the button
// that Return presses.
@implementation NSPanel (WindowManagerClose)
- (void)performClose:(id)sender {
  NSButton* button = ([self styleMask] & NSClosableWindowMask) ? nil : ReturnKeyButton([self contentView]);
  if (button != nil)
    [button performClick:self];
  else
    [super performClose:sender];
}
@end

// A file panel's Close is its Cancel.
@implementation NSSavePanel (WindowManagerClose)
- (void)performClose:(id)sender {
  [self cancel:sender];
}
@end
