#import "ui/RatingToTextTransformer.h"

@implementation RatingToTextTransformer

+ (Class)transformedValueClass {
  return [NSString class];
}

+ (BOOL)allowsReverseTransformation {
  return NO;
}

- (id)transformedValue:(id)value {
  const int rating = [value intValue];
  if (rating < 2) return @"( Worse )";
  if (rating == 2) return @"( Poor )";
  if (rating == 3) return @"( Average )";
  if (rating == 4) return @"( Good )";
  return @"( Excellent )";
}

- (id)reverseTransformedValue:(id)value {
  (void)value;
  return nil;
}

@end
