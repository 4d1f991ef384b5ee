#import "ui/SheetSession.h"

// Sheet (by pointer value) -> state; sheets are few and live for the process.
static NSMutableDictionary* States() {
  static NSMutableDictionary* states = nil;
  if (states == nil) states = [[NSMutableDictionary alloc] init];
  return states;
}

static NSValue* KeyOf(NSWindow* sheet) {
  return [NSValue valueWithPointer:sheet];
}

enum SheetState { kSheetPending = 1, kSheetRunning = 2 };

static int StateOf(NSWindow* sheet) {
  return [[States() objectForKey:KeyOf(sheet)] intValue];
}

static void SetState(NSWindow* sheet, int state) {
  if (state == 0)
    [States() removeObjectForKey:KeyOf(sheet)];
  else
    [States() setObject:[NSNumber numberWithInt:state] forKey:KeyOf(sheet)];
}

@implementation SheetSession

+ (void)beginSheet:(NSWindow*)sheet modalForWindow:(NSWindow*)parent {
  if (sheet == nil || StateOf(sheet) != 0) return;
  SetState(sheet, kSheetPending);
  NSArray* modes = [NSArray arrayWithObjects:NSDefaultRunLoopMode, NSModalPanelRunLoopMode, nil];
  [self performSelector:@selector(runSheet:)
             withObject:[NSArray arrayWithObjects:sheet, (parent != nil ? (id)parent : (id)[NSNull null]), nil]
             afterDelay:0
                inModes:modes];
}

+ (void)runSheet:(NSArray*)sheetAndParent {
  NSWindow* sheet = [sheetAndParent objectAtIndex:0];
  id parent = [sheetAndParent objectAtIndex:1];
  if (StateOf(sheet) != kSheetPending) return;  // ended before it began
  SetState(sheet, kSheetRunning);
  if (parent == [NSNull null]) {
    [NSApp runModalForWindow:sheet];
  } else {
    NSNotificationCenter* center = [NSNotificationCenter defaultCenter];
    [center addObserver:self
               selector:@selector(parentMiniaturized:)
                   name:NSWindowDidMiniaturizeNotification
                 object:parent];
    [NSApp beginSheet:sheet modalForWindow:parent modalDelegate:nil didEndSelector:NULL contextInfo:NULL];
    [center removeObserver:self name:NSWindowDidMiniaturizeNotification object:parent];
  }
  SetState(sheet, 0);
}

// A window manager that iconifies a sheet (some offer it whatever the sheet
// asks for) takes its parent with it, and nothing could bring them back while
// the sheet keeps the application modal: both come back at once. The sheet
// is shown anew, as GNUstep does not notice that it was iconified.
+ (void)parentMiniaturized:(NSNotification*)notification {
  NSWindow* parent = [notification object];
  [parent deminiaturize:self];
  NSWindow* sheet = [parent attachedSheet];
  if (sheet == nil) return;
  [sheet orderOut:self];
  [sheet makeKeyAndOrderFront:self];
}

+ (void)endSheet:(NSWindow*)sheet returnCode:(NSInteger)code {
  const int state = StateOf(sheet);
  if (state == kSheetRunning) {
    SetState(sheet, 0);
    [NSApp endSheet:sheet returnCode:code];
    [self wakeModalLoop];
  } else if (state == kSheetPending) {
    SetState(sheet, 0);
  }
  [sheet orderOut:nil];
}

+ (void)wakeModalLoop {
  [NSApp postEvent:[NSEvent otherEventWithType:NSApplicationDefined
                                      location:NSZeroPoint
                                 modifierFlags:0
                                     timestamp:0
                                  windowNumber:0
                                       context:nil
                                       subtype:0
                                         data1:0
                                         data2:0]
           atStart:NO];
}

+ (void)endSheet:(NSWindow*)sheet {
  [self endSheet:sheet returnCode:NSRunStoppedResponse];
}

+ (BOOL)isSheetActive:(NSWindow*)sheet {
  return StateOf(sheet) != 0;
}

+ (BOOL)isAnySheetOrPanelUp {
  return [States() count] != 0 || [NSApp modalWindow] != nil;
}

@end
