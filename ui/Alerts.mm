#import "ui/Alerts.h"

static AlertReporter gReporter = NULL;

void SetAlertReporter(AlertReporter reporter) {
  gReporter = reporter;
}

static NSAlert* MakeAlert(NSString* message, NSString* informativeText) {
  return [NSAlert alertWithMessageText:message
                         defaultButton:@"Ok"
                       alternateButton:nil
                           otherButton:nil
             informativeTextWithFormat:@"%@", (informativeText != nil ? informativeText : @"")];
}

void ShowAlertSheet(NSWindow* window, NSString* message, NSString* informativeText) {
  if (gReporter != NULL) {
    gReporter(message, informativeText);
    return;
  }
  [MakeAlert(message, informativeText) beginSheetModalForWindow:window
                                                  modalDelegate:nil
                                                 didEndSelector:NULL
                                                    contextInfo:NULL];
}

void RunAlert(NSString* message, NSString* informativeText) {
  if (gReporter != NULL) {
    gReporter(message, informativeText);
    return;
  }
  [MakeAlert(message, informativeText) runModal];
}
