// Every alert of the application goes through here, so that a run without
// anyone at the screen (the headless run) can take their texts instead.
#pragma once
#import <AppKit/AppKit.h>

// An alert sheet on the window, with one "Ok" button; it returns at once.
void ShowAlertSheet(NSWindow* window, NSString* message, NSString* informativeText);
// An application-modal alert with one "Ok" button; returns when it is answered.
void RunAlert(NSString* message, NSString* informativeText);

// Where alerts go instead of the screen, from now on; NULL: the screen again.
typedef void (*AlertReporter)(NSString* message, NSString* informativeText);
void SetAlertReporter(AlertReporter reporter);
