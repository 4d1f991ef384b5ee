#import "ui/CheckBoxWithImageCell.h"

const CGFloat kCheckboxGap = 2.0;
const CGFloat kIconGap = 4.0;
const CGFloat kDrawStripWidth = 40.0;
const CGFloat kHitStripWidth = 24.0;

// The close image's side, in points.
static const CGFloat kCloseImageSide = 20.0;
// Darkening of a highlighted image: black at this alpha, source atop.
static const CGFloat kHighlightAlpha = 0.2;

static void DrawImage(NSImage* image, NSPoint origin) {
  NSRect destination = NSMakeRect(origin.x, origin.y, [image size].width, [image size].height);
  [image drawInRect:destination
           fromRect:NSZeroRect
          operation:NSCompositeSourceOver
           fraction:1.0
     respectFlipped:YES
              hints:nil];
}

// The image's origin centred in a square by the frame's height (both offsets
// use the height, as the squares are H wide).
static NSPoint CentredOrigin(NSRect square, CGFloat height, NSSize size) {
  return NSMakePoint(square.origin.x + (height - size.height) / 2, square.origin.y + (height - size.height) / 2);
}

@implementation CheckBoxWithImageCell

- (id)init {
  if ((self = [super init]) != nil) {
    [self setLineBreakMode:NSLineBreakByTruncatingTail];
    [self setSelectable:YES];
    drawCheckbox = YES;
  }
  return self;
}

- (void)dealloc {
  [icon release];
  [super dealloc];
}

- (id)copyWithZone:(NSZone*)zone {
  CheckBoxWithImageCell* copy = [super copyWithZone:zone];
  // The superclass copies the ivar bits; the copy holds its own reference.
  copy->icon = [icon retain];
  return copy;
}

- (NSImage*)icon {
  return icon;
}

- (void)setIcon:(NSImage*)image {
  if (image == icon) return;
  [icon release];
  icon = [image retain];
}

- (BOOL)drawCheckbox {
  return drawCheckbox;
}

- (void)setDrawCheckbox:(BOOL)draw {
  drawCheckbox = draw;
}

- (void)layoutFrame:(NSRect)frame
         stripWidth:(CGFloat)stripWidth
           checkbox:(NSRect*)checkRect
               icon:(NSRect*)iconRect
              title:(NSRect*)titleRect
              strip:(NSRect*)stripRect {
  const CGFloat height = NSHeight(frame);
  NSRect rest = frame, gap;
  *checkRect = NSZeroRect;
  if (drawCheckbox) {
    NSDivideRect(rest, checkRect, &rest, height, NSMinXEdge);
    NSDivideRect(rest, &gap, &rest, kCheckboxGap, NSMinXEdge);
  }
  NSDivideRect(rest, iconRect, &rest, height, NSMinXEdge);
  NSDivideRect(rest, &gap, &rest, kIconGap, NSMinXEdge);
  NSDivideRect(rest, titleRect, &rest, NSWidth(rest) - kDrawStripWidth, NSMinXEdge);
  NSDivideRect(rest, stripRect, &rest, stripWidth, NSMinXEdge);
}

- (NSImage*)checkImage {
  return [[self objectValue] intValue] == 1 ? [self alternateImage] : [self image];
}

- (NSImage*)highlightedImageForImage:(NSImage*)image {
  if (image == nil) return nil;
  const NSSize size = [image size];
  NSImage* result = [[NSImage alloc] initWithSize:size];
  [result lockFocus];
  [image drawAtPoint:NSZeroPoint fromRect:NSZeroRect operation:NSCompositeSourceOver fraction:1.0];
  [[NSColor colorWithDeviceWhite:0.0 alpha:kHighlightAlpha] set];
  NSRectFillUsingOperation(NSMakeRect(0, 0, size.width, size.height), NSCompositeSourceAtop);
  [result unlockFocus];
  return [result autorelease];
}

- (void)drawWithFrame:(NSRect)frame inView:(NSView*)view {
  const CGFloat height = NSHeight(frame);
  NSRect checkRect, iconRect, titleRect, stripRect;
  [self layoutFrame:frame stripWidth:kDrawStripWidth checkbox:&checkRect icon:&iconRect title:&titleRect strip:&stripRect];
  NSImage* check = [self checkImage];
  if (icon != nil) DrawImage(icon, CentredOrigin(iconRect, height, [icon size]));
  if (drawCheckbox && check != nil) {
    NSImage* shown = [self isHighlighted] ? [self highlightedImageForImage:check] : check;
    DrawImage(shown, CentredOrigin(checkRect, height, [check size]));
  } else {
    NSImage* close = [NSImage imageNamed:@"Close.png"];
    if (close != nil) {
      [close setScalesWhenResized:YES];
      [close setSize:NSMakeSize(kCloseImageSide, kCloseImageSide)];
      NSImage* shown = [self isHighlighted] ? [self highlightedImageForImage:close] : close;
      DrawImage(shown, CentredOrigin(stripRect, height, [close size]));
    }
  }
  [self drawTitle:[self attributedTitle] withFrame:titleRect inView:view];
}

- (NSUInteger)hitTestForEvent:(NSEvent*)event inRect:(NSRect)frame ofView:(NSView*)view {
  const NSPoint point = [view convertPoint:[event locationInWindow] fromView:nil];
  const CGFloat height = NSHeight(frame);
  NSRect checkRect, iconRect, titleRect, stripRect;
  [self layoutFrame:frame stripWidth:kHitStripWidth checkbox:&checkRect icon:&iconRect title:&titleRect strip:&stripRect];
  if (!drawCheckbox) {
    const NSRect box = NSMakeRect(stripRect.origin.x + (height - kHitStripWidth) / 2,
                                  stripRect.origin.y + (height - kHitStripWidth) / 2, kHitStripWidth, kHitStripWidth);
    return NSMouseInRect(point, box, [view isFlipped]) ? NSCellHitTrackableArea : NSCellHitNone;
  }
  NSImage* check = [self checkImage];
  const NSSize iconSize = icon != nil ? [icon size] : NSZeroSize;
  const NSSize checkSize = check != nil ? [check size] : NSZeroSize;
  const NSRect iconBox = {CentredOrigin(iconRect, height, iconSize), iconSize};
  const NSRect checkBox = {CentredOrigin(checkRect, height, checkSize), checkSize};
  const NSRect titleBox = {titleRect.origin, [[self attributedTitle] size]};
  if (NSMouseInRect(point, NSUnionRect(NSUnionRect(iconBox, checkBox), titleBox), [view isFlipped]))
    return NSCellHitTrackableArea;
  return [super hitTestForEvent:event inRect:frame ofView:view];
}

@end
