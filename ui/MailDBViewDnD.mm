#import "ui/MailDBViewDnD.h"

// Whether the drag carries the names of exactly one existing directory.
static BOOL HoldsOneFolder(id<NSDraggingInfo> sender) {
  NSPasteboard* pasteboard = [sender draggingPasteboard];
  if (![[pasteboard types] containsObject:NSFilenamesPboardType]) return NO;
  id names = [pasteboard propertyListForType:NSFilenamesPboardType];
  if (![names isKindOfClass:[NSArray class]] || [names count] != 1) return NO;
  id name = [names objectAtIndex:0];
  if (![name isKindOfClass:[NSString class]]) return NO;
  BOOL isDirectory = NO;
  return [[NSFileManager defaultManager] fileExistsAtPath:name isDirectory:&isDirectory] && isDirectory;
}

@implementation MailDBViewDnD

- (id)initWithFrame:(NSRect)frame {
  if ((self = [super initWithFrame:frame]) != nil)
    [self registerForDraggedTypes:[NSArray arrayWithObject:NSFilenamesPboardType]];
  return self;
}

- (void)setController:(id<MailDBPathDnDHandler>)controller {
  _controller = controller;
}

- (NSDragOperation)draggingEntered:(id<NSDraggingInfo>)sender {
  (void)sender;
  return NSDragOperationGeneric;
}

- (void)draggingExited:(id<NSDraggingInfo>)sender {
  (void)sender;
}

- (NSDragOperation)draggingUpdated:(id<NSDraggingInfo>)sender {
  return HoldsOneFolder(sender) ? NSDragOperationCopy : NSDragOperationNone;
}

- (BOOL)prepareForDragOperation:(id<NSDraggingInfo>)sender {
  return HoldsOneFolder(sender);
}

- (BOOL)performDragOperation:(id<NSDraggingInfo>)sender {
  (void)sender;
  return YES;
}

- (void)concludeDragOperation:(id<NSDraggingInfo>)sender {
  NSPasteboard* pasteboard = [sender draggingPasteboard];
  if (![[pasteboard types] containsObject:NSFilenamesPboardType]) return;
  id names = [pasteboard propertyListForType:NSFilenamesPboardType];
  if ([names isKindOfClass:[NSArray class]] && [names count] != 0) [_controller setPath:[names objectAtIndex:0]];
}

@end
