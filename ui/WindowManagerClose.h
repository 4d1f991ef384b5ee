// GNUstep lets the window manager close a window by message only when its
// style has a close button; some window managers (openbox among them) offer
// Close on every window anyway, and close a window that does not take the
// message by disconnecting the whole application. This asks the window
// manager to send the message to a window whatever its style, so that the
// window can answer it (GNUstep hands it over as performClose:).
#pragma once
#import <AppKit/AppKit.h>

// Call whenever the window has been put on screen: GNUstep may give it a
// new window-system window at every showing. Does nothing without X11.
void AcceptWindowManagerClose(NSWindow* window);

// The same for every window from now on, each time it becomes key: GNUstep's
// own file panels and alerts too, where Close is the panel's Cancel and the
// alert's Ok (GNUstep would only beep). Call once, before windows show.
void AcceptWindowManagerCloseOnEveryWindow();
