// A text cell with an image at its left.
#pragma once
#import <AppKit/AppKit.h>

@interface ImageAndTextCell : NSTextFieldCell {
  NSImage* image;  // retained; a copy of the cell retains the same image
}
- (NSImage*)image;
- (void)setImage:(NSImage*)newImage;
- (NSRect)imageRectForBounds:(NSRect)bounds;
@end
