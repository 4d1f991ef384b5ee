#import "WindowDriver.h"

#include <spawn.h>
#include <sys/wait.h>

#import <GNUstepGUI/GSDisplayServer.h>

#import "UiTestSupport.h"
#import "ui/SheetSession.h"
// Last: X11's macros (None, Status, True...) clash with names in gtest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

@interface WindowScriptTimer : NSObject {
 @public
  ui_test::WindowScript* script;
}
- (void)tick:(NSTimer*)timer;
@end

@implementation WindowScriptTimer
- (void)tick:(NSTimer*)timer {
  (void)timer;
  script->Tick();
}
@end

namespace ui_test {

NSString* const kReturnKey = @"\r";
NSString* const kEscapeKey = @"\033";

namespace {

// How often a script looks at its next step, in seconds.
const NSTimeInterval kScriptTick = 0.02;

double Now() {
  return [NSDate timeIntervalSinceReferenceDate];
}

NSEvent* KeyEvent(NSEventType type, NSWindow* window, NSString* characters, NSUInteger modifiers) {
  return [NSEvent keyEventWithType:type
                          location:NSZeroPoint
                     modifierFlags:modifiers
                         timestamp:Now()
                      windowNumber:[window windowNumber]
                           context:nil
                        characters:characters
       charactersIgnoringModifiers:characters
                         isARepeat:NO
                          keyCode:0];
}

NSEvent* MouseEvent(NSEventType type, NSWindow* window, NSPoint location) {
  return [NSEvent mouseEventWithType:type
                            location:location
                       modifierFlags:0
                           timestamp:Now()
                        windowNumber:[window windowNumber]
                             context:nil
                         eventNumber:0
                          clickCount:1
                            pressure:1.0];
}

Display* DisplayOf(NSWindow* window) {
  GSDisplayServer* server = window != nil ? GSServerForWindow(window) : GSCurrentServer();
  return static_cast<Display*>([server serverDevice]);
}

Window XWindowOf(NSWindow* window) {
  return reinterpret_cast<Window>([GSServerForWindow(window) windowDevice:[window windowNumber]]);
}

void SendClientMessage(Display* display, Window to, Window about, Atom type, long first, long mask) {
  XEvent event = {};
  event.xclient.type = ClientMessage;
  event.xclient.window = about;
  event.xclient.message_type = type;
  event.xclient.format = 32;
  event.xclient.data.l[0] = first;
  event.xclient.data.l[1] = CurrentTime;
  event.xclient.data.l[2] = 0;
  XSendEvent(display, to, False, mask, &event);
  XFlush(display);
}

}  // namespace

void PressKey(NSWindow* window, NSString* characters, NSUInteger modifiers) {
  [NSApp postEvent:KeyEvent(NSKeyDown, window, characters, modifiers) atStart:NO];
  [NSApp postEvent:KeyEvent(NSKeyUp, window, characters, modifiers) atStart:NO];
}

void TypeText(NSWindow* window, NSString* text) {
  for (NSUInteger i = 0; i < [text length]; ++i) PressKey(window, [text substringWithRange:NSMakeRange(i, 1)]);
}

void Click(NSView* view) {
  const NSRect bounds = [view bounds];
  const NSPoint centre = [view convertPoint:NSMakePoint(NSMidX(bounds), NSMidY(bounds)) toView:nil];
  [NSApp postEvent:MouseEvent(NSLeftMouseDown, [view window], centre) atStart:NO];
  [NSApp postEvent:MouseEvent(NSLeftMouseUp, [view window], centre) atStart:NO];
}

bool WindowManagerRunning() {
  Display* display = DisplayOf(nil);
  if (display == nullptr) return false;
  Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                        &format, &count, &after, &data);
  const bool found = status == Success && count == 1;
  if (data != nullptr) XFree(data);
  return found;
}

void CloseThroughWindowSystem(NSWindow* window) {
  Display* display = DisplayOf(window);
  const Window target = XWindowOf(window);
  if (WindowManagerRunning()) {
    SendClientMessage(display, DefaultRootWindow(display), target, XInternAtom(display, "_NET_CLOSE_WINDOW", False),
                      CurrentTime, SubstructureRedirectMask | SubstructureNotifyMask);
  } else {
    SendClientMessage(display, target, target, XInternAtom(display, "WM_PROTOCOLS", False),
                      static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)), NoEventMask);
  }
}

void IconifyThroughWindowSystem(NSWindow* window) {
  Display* display = DisplayOf(window);
  XIconifyWindow(display, XWindowOf(window), DefaultScreen(display));
  XFlush(display);
}

void SaveScreenshot(const std::string& folder, const std::string& name) {
  XSync(DisplayOf(nil), False);
  const std::string path = folder + "/" + name + ".png";
  const char* argv[] = {"import", "-window", "root", path.c_str(), nullptr};
  pid_t pid = 0;
  int status = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
    waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no screenshot " << path;
}

WindowScript& WindowScript::When(std::function<bool()> condition, std::function<void()> action) {
  steps_.push_back(Step{std::move(condition), std::move(action), 0});
  return *this;
}

WindowScript& WindowScript::After(double seconds, std::function<void()> action) {
  steps_.push_back(Step{[] { return true; }, std::move(action), seconds});
  return *this;
}

void WindowScript::Tick() {
  if (Now() > deadline_) {
    // Out of time inside a sheet's or a panel's loop: end it, so that Run()
    // can fail.
    [NSApp stopModal];
    [SheetSession wakeModalLoop];
    return;
  }
  if (next_ >= steps_.size()) return;
  Step& step = steps_[next_];
  if (Now() - lastStepTime_ < step.delay || !step.condition()) return;
  ++next_;  // before the action, which may run a modal loop of its own
  lastStepTime_ = Now();
  step.action();
}

bool WindowScript::Run(double seconds) {
  WindowScriptTimer* target = [[[WindowScriptTimer alloc] init] autorelease];
  target->script = this;
  NSTimer* timer = [NSTimer timerWithTimeInterval:kScriptTick
                                           target:target
                                         selector:@selector(tick:)
                                         userInfo:nil
                                          repeats:YES];
  for (NSString* mode : {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode})
    [[NSRunLoop currentRunLoop] addTimer:timer forMode:mode];
  lastStepTime_ = Now();
  deadline_ = Now() + seconds;
  const bool done = RunUntil([&] { return next_ >= steps_.size(); }, seconds);
  [timer invalidate];
  return done;
}

}  // namespace ui_test
