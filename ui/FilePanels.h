// The folder panels' texts and geometry. GNUstep's open panel shows no
// message, puts its title in the heading too, and takes the prompt for the
// file-name field's label instead of the OK button's: the message goes into
// an accessory view and the prompt onto the OK button here. Shown a second
// time, the shared panel would sit lower over a black band, as any GNUstep
// window does that is shown again: it gets a new window at every showing.
#pragma once
#import <AppKit/AppKit.h>

// Every text is set at every use: the panel is shared and keeps them.
void PrepareFolderPanel(NSOpenPanel* panel, NSString* title, NSString* message, NSString* prompt);
