#import "ui/ReportWindowController.h"

#import "ui/Alerts.h"
#import "ui/SheetSession.h"
#import "ui/AppStateData.h"
#include "engine/model/ResultCodes.h"

using namespace TobrinxMIMEEngineCommon;

@implementation ReportWindowController

@synthesize reportTitle, report, footer1, footer2;

- (void)dealloc {
  [_reportWindow release];
  [reportTitle release];
  [report release];
  [footer1 release];
  [footer2 release];
  [super dealloc];
}

- (void)beginReport:(NSWindow*)window {
  NSDictionary* state = [[AppStateData getSingleton] _stateData];
  NSString* brief = [state objectForKey:kBriefReportPathKey];
  [self setReport:[[[NSAttributedString alloc] initWithString:(brief != nil ? brief : @"")] autorelease]];
  [self setFooter1:[NSString stringWithFormat:@"Converted PST file is saved at following path:\n%@",
                                              [state objectForKey:kExportPathKey]]];
  [self setFooter2:[NSString stringWithFormat:@"A detailed Log Report is saved at following path:\n%@",
                                              [state objectForKey:kLogReportPathKey]]];
  switch ([[state objectForKey:kExportResultKey] intValue]) {
    case ImportResult::CompletedSuccessfully: [self setReportTitle:@"Operation Completed Successfully."]; break;
    case ImportResult::Aborted: [self setReportTitle:@"Operation aborted. Data was Partially exported."]; break;
    case ImportResult::Failed: [self setReportTitle:@"Operation failed."]; break;
    case ImportResult::CompletedWithErrors: [self setReportTitle:@"Operation Completed with acceptable errors."]; break;
    default: break;
  }
  [SheetSession beginSheet:_reportWindow modalForWindow:window];
}

// Where no file viewer or text application is registered, the user is told
// where the file is (the footer's text), to find it another way.
- (IBAction)locateOutput:(id)sender {
  (void)sender;
  NSString* path = [[[AppStateData getSingleton] _stateData] objectForKey:kExportPathKey];
  if (![[NSWorkspace sharedWorkspace] selectFile:path inFileViewerRootedAtPath:nil])
    ShowAlertSheet(_reportWindow, @"The output folder could not be shown.", footer1);
}

- (IBAction)openLogReport:(id)sender {
  (void)sender;
  NSString* path = [[[AppStateData getSingleton] _stateData] objectForKey:kLogReportPathKey];
  if (![[NSWorkspace sharedWorkspace] openFile:path])
    ShowAlertSheet(_reportWindow, @"The log could not be opened.", footer2);
}

- (IBAction)clickOk:(id)sender {
  (void)sender;
  [SheetSession endSheet:_reportWindow];
  [_reportWindow orderOut:self];
}

@end
