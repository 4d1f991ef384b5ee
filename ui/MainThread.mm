#import "ui/MainThread.h"

#import <AppKit/AppKit.h>

void PerformOnMainThread(id target, SEL selector, id argument, BOOL waitUntilDone) {
  static NSArray* modes = nil;
  if (modes == nil)
    modes = [[NSArray alloc]
        initWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, NSEventTrackingRunLoopMode, nil];
  [target performSelectorOnMainThread:selector withObject:argument waitUntilDone:waitUntilDone modes:modes];
}
