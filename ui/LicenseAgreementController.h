// The terms-of-use sheet: agreeing is remembered in the user defaults,
// disagreeing quits.
#pragma once
#import <AppKit/AppKit.h>

extern NSString* const kLicenseAgreedDefault;  // "licenseAgreed", boolean

@interface LicenseAgreementController : NSObject {
  NSWindow* _licenseAgreementWindow;  // outlet: the sheet
}
- (void)beginLicenseAgreement:(id)sender;
- (IBAction)agree:(id)sender;
- (IBAction)disagree:(id)sender;
@end
