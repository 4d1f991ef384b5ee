// A drop target for exactly one folder from the file viewer; its path goes to
// the handler's setPath:.
#pragma once
#import <AppKit/AppKit.h>

@protocol MailDBPathDnDHandler <NSObject>
- (void)setPath:(NSString*)path;
@end

@interface MailDBViewDnD : NSView {
  id<MailDBPathDnDHandler> _controller;  // outlet, not retained
}
- (void)setController:(id<MailDBPathDnDHandler>)controller;
@end
