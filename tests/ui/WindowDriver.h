// Drives the real windows as a person does: clicks and typed keys go in as
// events through the application's event queue, the window manager's Close
// as the window system's own message, and a screenshot of the screen can be
// saved at any step. Steps that must happen while a sheet is up (its modal
// loop holds the main thread) run from a WindowScript.
#pragma once
#import <AppKit/AppKit.h>

#include <functional>
#include <string>
#include <vector>

namespace ui_test {

// Key and mouse events, queued for the window's own handling.
void PressKey(NSWindow* window, NSString* characters, NSUInteger modifiers = 0);
void TypeText(NSWindow* window, NSString* text);
void Click(NSView* view);
extern NSString* const kReturnKey;
extern NSString* const kEscapeKey;

// Whether a window manager runs on the display.
bool WindowManagerRunning();
// Asks for the window to be closed as its close box would: through the
// window manager when one runs (_NET_CLOSE_WINDOW), else with the message a
// window manager sends (WM_DELETE_WINDOW).
void CloseThroughWindowSystem(NSWindow* window);

// Asks the window manager to iconify the window, as its iconify button would
// (nothing happens without a window manager).
void IconifyThroughWindowSystem(NSWindow* window);

// The whole screen as "<folder>/<name>.png" (ImageMagick's import).
void SaveScreenshot(const std::string& folder, const std::string& name);

// Steps that run in order, each once its condition holds, from a timer that
// also fires inside modal loops. Run() pumps the main run loop until every
// step has run or the seconds pass, and answers whether all ran; the steps
// must leave no sheet up at the end (a modal loop still running would hold
// Run() until it ends; out of time, the timer ends such loops).
class WindowScript {
 public:
  WindowScript& When(std::function<bool()> condition, std::function<void()> action);
  // An action once the previous step ran at least `seconds` ago.
  WindowScript& After(double seconds, std::function<void()> action);
  bool Run(double seconds);
  // How many steps have run; for failure messages.
  size_t StepsRun() const { return next_; }

  // Called by the timer.
  void Tick();

 private:
  struct Step {
    std::function<bool()> condition;
    std::function<void()> action;
    double delay = 0;
  };
  std::vector<Step> steps_;
  size_t next_ = 0;
  double lastStepTime_ = 0;
  double deadline_ = 0;  // past it, the timer ends modal loops so that Run() can return
};

}  // namespace ui_test
