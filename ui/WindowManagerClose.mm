#import "ui/WindowManagerClose.h"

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
