// A rating (its intValue) shown as a word in parentheses.
#pragma once
#import <Foundation/Foundation.h>

@interface RatingToTextTransformer : NSValueTransformer
@end
