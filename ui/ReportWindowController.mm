#import "ui/ReportWindowController.h"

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

- (IBAction)locateOutput:(id)sender {
  (void)sender;
  [[NSWorkspace sharedWorkspace] selectFile:[[[AppStateData getSingleton] _stateData] objectForKey:kExportPathKey]
                   inFileViewerRootedAtPath:nil];
}

- (IBAction)openLogReport:(id)sender {
  (void)sender;
  [[NSWorkspace sharedWorkspace] openFile:[[[AppStateData getSingleton] _stateData] objectForKey:kLogReportPathKey]];
}

- (IBAction)clickOk:(id)sender {
  (void)sender;
  [SheetSession endSheet:_reportWindow];
  [_reportWindow orderOut:self];
}

@end
