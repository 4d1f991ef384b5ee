#import "ui/FilePanels.h"

// The OK button of GNUstep's panels, which its setPrompt: does not reach.
@interface NSSavePanel (PromptButton)
- (void)setPromptButtonTitle:(NSString*)prompt;
@end

@implementation NSSavePanel (PromptButton)
- (void)setPromptButtonTitle:(NSString*)prompt {
#ifdef GNUSTEP
  [_okButton setTitle:prompt];
#else
  [self setPrompt:prompt];
#endif
}
@end

static const CGFloat kMessageWidth = 360.0, kMessageHeight = 36.0;

static NSView* MessageView(NSString* message) {
  NSTextField* label =
      [[[NSTextField alloc] initWithFrame:NSMakeRect(0, 0, kMessageWidth, kMessageHeight)] autorelease];
  [label setStringValue:message];
  [label setEditable:NO];
  [label setSelectable:NO];
  [label setBezeled:NO];
  [label setDrawsBackground:NO];
  return label;
}

void PrepareFolderPanel(NSOpenPanel* panel, NSString* title, NSString* message, NSString* prompt) {
  [panel setOneShot:YES];
  if (title != nil) [panel setTitle:title];
  [panel setMessage:message];
#ifdef GNUSTEP
  [panel setAccessoryView:MessageView(message)];
#endif
  [panel setPromptButtonTitle:prompt];
}
