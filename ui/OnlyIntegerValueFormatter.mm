#import "ui/OnlyIntegerValueFormatter.h"

@implementation OnlyIntegerValueFormatter

- (BOOL)isPartialStringValid:(NSString*)partialString
            newEditingString:(NSString**)newString
            errorDescription:(NSString**)error {
  (void)newString;
  (void)error;
  if ([partialString length] == 0) return YES;
  NSScanner* scanner = [NSScanner scannerWithString:partialString];
  int value = 0;
  if ([scanner scanInt:&value] && [scanner isAtEnd] && value >= 0) return YES;
  NSBeep();
  return NO;
}

@end
