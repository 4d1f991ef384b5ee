#import "ui/ImageAndTextCell.h"

#include <cmath>

// Space left of the image and between it and the text, in points.
static const CGFloat kImageInset = 3.0;
// Width cut for the image when drawing, beyond the image's own.
static const CGFloat kDrawImageCut = 8.0;
// The text is drawn this far below the image's piece.
static const CGFloat kTextDrop = 2.2;

@implementation ImageAndTextCell

- (id)init {
  if ((self = [super init]) != nil) {
    [self setLineBreakMode:NSLineBreakByTruncatingTail];
    [self setSelectable:YES];
  }
  return self;
}

- (void)dealloc {
  [image release];
  [super dealloc];
}

- (id)copyWithZone:(NSZone*)zone {
  ImageAndTextCell* copy = [super copyWithZone:zone];
  copy->image = [image retain];
  return copy;
}

- (NSImage*)image {
  return image;
}

- (void)setImage:(NSImage*)newImage {
  if (newImage == image) return;
  [image release];
  image = [newImage retain];
}

- (CGFloat)imageCut {
  return image != nil ? [image size].width + kImageInset : kImageInset;
}

- (NSRect)imageRectForBounds:(NSRect)bounds {
  if (image == nil) return NSZeroRect;
  const NSSize size = [image size];
  return NSMakeRect(bounds.origin.x + kImageInset, bounds.origin.y + std::ceil((NSHeight(bounds) - size.height) / 2),
                    size.width, size.height);
}

- (NSRect)titleRectForBounds:(NSRect)bounds {
  if (image == nil) return NSZeroRect;
  const CGFloat cut = [self imageCut];
  return NSMakeRect(bounds.origin.x + cut, bounds.origin.y, NSWidth(bounds) - cut, NSHeight(bounds));
}

- (NSRect)textFrameOf:(NSRect)frame {
  NSRect piece, text;
  NSDivideRect(frame, &piece, &text, [self imageCut], NSMinXEdge);
  return text;
}

- (void)editWithFrame:(NSRect)frame
               inView:(NSView*)view
               editor:(NSText*)editor
             delegate:(id)delegate
                event:(NSEvent*)event {
  [super editWithFrame:[self textFrameOf:frame] inView:view editor:editor delegate:delegate event:event];
}

- (void)selectWithFrame:(NSRect)frame
                 inView:(NSView*)view
                 editor:(NSText*)editor
               delegate:(id)delegate
                  start:(NSInteger)start
                 length:(NSInteger)length {
  [super selectWithFrame:[self textFrameOf:frame] inView:view editor:editor delegate:delegate start:start length:length];
}

- (void)drawWithFrame:(NSRect)frame inView:(NSView*)view {
  if (image != nil) {
    const NSSize size = [image size];
    NSRect piece;
    NSDivideRect(frame, &piece, &frame, size.width + kDrawImageCut, NSMinXEdge);
    if ([self drawsBackground]) {
      [[self backgroundColor] set];
      NSRectFill(piece);
    }
    const CGFloat height = NSHeight(piece);
    NSPoint origin = NSMakePoint(piece.origin.x + kImageInset, piece.origin.y);
    origin.y += [view isFlipped] ? std::ceil((height + size.height) / 2) : std::ceil((height - size.height) / 2);
    [image compositeToPoint:origin operation:NSCompositeSourceOver];
  }
  frame.origin.y += kTextDrop;
  [super drawWithFrame:frame inView:view];
}

- (NSSize)cellSize {
  NSSize size = [super cellSize];
  size.width += [self imageCut];
  return size;
}

- (NSUInteger)hitTestForEvent:(NSEvent*)event inRect:(NSRect)frame ofView:(NSView*)view {
  if (image != nil) {
    const NSPoint point = [view convertPoint:[event locationInWindow] fromView:nil];
    const NSSize size = [image size];
    const NSRect imageFrame = NSMakeRect(frame.origin.x + kImageInset, frame.origin.y, size.width, size.height);
    if (NSMouseInRect(point, imageFrame, [view isFlipped])) return NSCellHitContentArea;
  }
  return [super hitTestForEvent:event inRect:frame ofView:view];
}

@end
