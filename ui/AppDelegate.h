// The application's delegate: the menu's user-guide action.
#pragma once
#import <AppKit/AppKit.h>

@interface AppDelegate : NSObject
// Opens the bundle's "Help - Quorvane.pdf" in the default viewer.
- (IBAction)openUserGuide:(id)sender;
@end

// The path of a file in the main bundle's resource folder, standardized.
NSString* BundleResourceFilePath(NSString* fileName);
