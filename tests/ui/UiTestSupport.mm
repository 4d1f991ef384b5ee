#import "UiTestSupport.h"

#include <gtest/gtest.h>

namespace ui_test {

NSWindow* FreshAppState() {
  AppStateData* state = [[AppStateData alloc] init];
  NSWindow* window = [[NSWindow alloc] initWithContentRect:NSMakeRect(100, 100, 600, 400)
                                                 styleMask:NSTitledWindowMask
                                                   backing:NSBackingStoreBuffered
                                                     defer:NO];
  [window setReleasedWhenClosed:NO];
  [window orderFront:nil];
  [state setValue:window forKey:@"_mainWindow"];
  [state awakeFromNib];
  // Both live for the rest of the run, as the nib's objects do.
  return window;
}

namespace {
// Connects the process to the display once, before any test makes a window.
class AppKitEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    pool_ = [[NSAutoreleasePool alloc] init];
    [NSApplication sharedApplication];
    [NSApp finishLaunching];
  }
  void TearDown() override { [pool_ release]; }

 private:
  NSAutoreleasePool* pool_ = nil;
};

testing::Environment* const gAppKit = testing::AddGlobalTestEnvironment(new AppKitEnvironment);
}  // namespace

}  // namespace ui_test
