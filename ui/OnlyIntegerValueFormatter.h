// The size field's formatter: only an empty text or a non-negative integer
// may be typed; anything else beeps and is refused.
#pragma once
#import <AppKit/AppKit.h>

@interface OnlyIntegerValueFormatter : NSNumberFormatter
@end
