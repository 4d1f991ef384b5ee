#import "ui/LicenseAgreementController.h"

#import "ui/SheetSession.h"
#import "ui/AppStateData.h"

NSString* const kLicenseAgreedDefault = @"licenseAgreed";

@implementation LicenseAgreementController

- (void)beginLicenseAgreement:(id)sender {
  (void)sender;
  [SheetSession beginSheet:_licenseAgreementWindow modalForWindow:[[AppStateData getSingleton] _mainWindow]];
}

- (IBAction)agree:(id)sender {
  (void)sender;
  [[NSUserDefaults standardUserDefaults] setBool:YES forKey:kLicenseAgreedDefault];
  [_licenseAgreementWindow orderOut:self];
  [SheetSession endSheet:_licenseAgreementWindow];
}

- (IBAction)disagree:(id)sender {
  (void)sender;
  [_licenseAgreementWindow orderOut:self];
  [NSApp terminate:self];
}

- (void)dealloc {
  [_licenseAgreementWindow release];
  [super dealloc];
}

@end
