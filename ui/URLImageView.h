// An image that opens a web address when clicked, with the pointing hand over it.
#pragma once
#import <AppKit/AppKit.h>

@interface URLImageView : NSImageView {
  NSString* URLString;
}
@property(retain) NSString* URLString;
@end
