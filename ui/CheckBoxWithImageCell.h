// The folder tree's name cell: a check box, the folder's icon and its title.
// Without a check box, "Close.png" is drawn in a strip at the right end and
// only its box reacts to clicks.
#pragma once
#import <AppKit/AppKit.h>

// Widths, in points, of the pieces cut from the left of the cell's frame.
extern const CGFloat kCheckboxGap;     // after the check square
extern const CGFloat kIconGap;         // after the icon square
extern const CGFloat kDrawStripWidth;  // the strip at the right end when drawing
extern const CGFloat kHitStripWidth;   // the strip when hit testing; also its hit box's side

@interface CheckBoxWithImageCell : NSButtonCell {
  NSImage* icon;  // retained; a copy of the cell retains the same image
  BOOL drawCheckbox;
}
- (NSImage*)icon;
- (void)setIcon:(NSImage*)image;
- (BOOL)drawCheckbox;
- (void)setDrawCheckbox:(BOOL)draw;
// The image darkened over its opaque pixels; autoreleased; nil for nil.
- (NSImage*)highlightedImageForImage:(NSImage*)image;
// Cuts the frame into the check square, icon square, title and the strip of
// the given width at the minimum-x edge.
- (void)layoutFrame:(NSRect)frame
         stripWidth:(CGFloat)stripWidth
           checkbox:(NSRect*)checkRect
               icon:(NSRect*)iconRect
              title:(NSRect*)titleRect
              strip:(NSRect*)stripRect;
@end
