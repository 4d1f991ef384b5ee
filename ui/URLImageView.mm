#import "ui/URLImageView.h"

@implementation URLImageView

@synthesize URLString;

- (void)resetCursorRects {
  [self addCursorRect:[self bounds] cursor:[NSCursor pointingHandCursor]];
}

- (void)mouseUp:(NSEvent*)event {
  (void)event;
  [[NSWorkspace sharedWorkspace] openURL:[NSURL URLWithString:URLString]];
}

- (void)dealloc {
  [URLString release];
  [super dealloc];
}

@end
