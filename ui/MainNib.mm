#import "ui/MainNib.h"

#import "ui/AppDelegate.h"
#import "ui/AppStateData.h"
#import "ui/CheckBoxWithImageCell.h"
#import "ui/FolderViewController.h"
#import "ui/LicenseAgreementController.h"
#import "ui/LoadingProgressController.h"
#import "ui/MailDBViewDnD.h"
#import "ui/MainWindowController.h"
#import "ui/OpenDatabaseWindowController.h"
#import "ui/ProgressViewController.h"
#import "ui/ReportWindowController.h"
#import "ui/SheetWindow.h"
#import "ui/StoreContentViewController.h"
#import "ui/ViewBinding.h"
#import "ui/WindowManagerClose.h"

static NSString* const kOpenItemIdentifier = @"OpenSource";
static NSString* const kConvertItemIdentifier = @"Convert";
static NSString* const kHelpItemIdentifier = @"Help";

static NSString* const kTermsOfUse =
    @"Terms of use\n\n"
    @"This program converts the mail on this computer into PST files. It reads your mail folders and never "
    @"changes them. You use it at your own risk: the authors give no warranty of any kind and are not liable "
    @"for any loss of data.\n\nClick Agree to accept these terms, or Disagree to quit.";

// Connects an outlet as a nib does: by the instance variable's name.
static void Connect(id object, NSString* outlet, id value) {
  [object setValue:value forKey:outlet];
}

static NSTextField* Label(NSView* parent, NSRect frame, NSString* text) {
  NSTextField* label = [[[NSTextField alloc] initWithFrame:frame] autorelease];
  [label setStringValue:text];
  [label setEditable:NO];
  [label setSelectable:NO];
  [label setBezeled:NO];
  [label setDrawsBackground:NO];
  [parent addSubview:label];
  return label;
}

// A path of any length on at most three lines, which the user can select and copy.
static NSTextField* PathLabel(NSView* parent, NSRect frame) {
  NSTextField* label = Label(parent, frame, @"");
  [label setSelectable:YES];
  [[label cell] setWraps:YES];
  [[label cell] setLineBreakMode:NSLineBreakByCharWrapping];
  return label;
}

static NSButton* Button(NSView* parent, NSRect frame, NSString* title, id target, SEL action) {
  NSButton* button = [[[NSButton alloc] initWithFrame:frame] autorelease];
  [button setTitle:title];
  [button setBezelStyle:NSRoundedBezelStyle];
  [button setTarget:target];
  [button setAction:action];
  [parent addSubview:button];
  return button;
}

static NSButton* CheckBox(NSView* parent, NSRect frame, NSString* title) {
  NSButton* box = [[[NSButton alloc] initWithFrame:frame] autorelease];
  [box setButtonType:NSSwitchButton];
  [box setTitle:title];
  [parent addSubview:box];
  return box;
}

static NSTextView* TextView(NSView* parent, NSRect frame) {
  NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:frame] autorelease];
  [scroll setHasVerticalScroller:YES];
  [scroll setBorderType:NSBezelBorder];
  NSTextView* text = [[[NSTextView alloc] initWithFrame:NSMakeRect(0, 0, NSWidth(frame) - 20, NSHeight(frame))] autorelease];
  [text setEditable:NO];
  [text setVerticallyResizable:YES];
  [scroll setDocumentView:text];
  [parent addSubview:scroll];
  return text;
}

// Lines as long as they are, in a fixed-pitch font: the report's rules of
// 70 characters fit, longer lines (paths) scroll sideways instead of wrapping.
static NSTextView* ReportTextView(NSView* parent, NSRect frame) {
  NSTextView* text = TextView(parent, frame);
  NSScrollView* scroll = [text enclosingScrollView];
  [scroll setHasHorizontalScroller:YES];
  const NSSize unlimited = NSMakeSize(FLT_MAX, FLT_MAX);
  [text setHorizontallyResizable:YES];
  [text setMaxSize:unlimited];
  [[text textContainer] setWidthTracksTextView:NO];
  [[text textContainer] setContainerSize:unlimited];
  [text setFont:[NSFont userFixedPitchFontOfSize:11.0]];
  return text;
}

@interface MainNib (Building)
- (void)buildWithMainWindowControllerClass:(Class)controllerClass;
- (void)buildMainWindow;
- (void)buildSourceSheet;
- (void)buildLoadingSheet;
- (void)buildProgressSheet;
- (void)buildReportSheet;
- (void)buildLicenseSheet;
- (void)buildMenu;
- (void)bindOptions;
@end

@implementation MainNib

+ (MainNib*)loadMainNib {
  return [self loadMainNibWithMainWindowControllerClass:[MainWindowController class]];
}

+ (MainNib*)loadMainNibWithMainWindowControllerClass:(Class)controllerClass {
  MainNib* nib = [[MainNib alloc] init];
  [nib buildWithMainWindowControllerClass:controllerClass];
  return nib;
}

- (void)keep:(id)object {
  [_topLevelObjects addObject:object];
}

- (void)bind:(id)view kind:(ViewBindingKind)kind to:(id)model keyPath:(NSString*)keyPath {
  [_bindings addObject:[ViewBinding bindView:view kind:kind toModel:model keyPath:keyPath]];
}

- (void)buildWithMainWindowControllerClass:(Class)controllerClass {
  _topLevelObjects = [[NSMutableArray alloc] init];
  _bindings = [[NSMutableArray alloc] init];
  appDelegate = [[AppDelegate alloc] init];
  appStateData = [[AppStateData alloc] init];
  mainWindowController = [[controllerClass alloc] init];
  openDatabaseWindowController = [[OpenDatabaseWindowController alloc] init];
  storeContentViewController = [[StoreContentViewController alloc] init];
  folderViewController = [[FolderViewController alloc] init];
  loadingProgressController = [[LoadingProgressController alloc] init];
  progressViewController = [[ProgressViewController alloc] init];
  reportWindowController = [[ReportWindowController alloc] init];
  licenseAgreementController = [[LicenseAgreementController alloc] init];

  [self buildMainWindow];
  [self buildSourceSheet];
  [self buildLoadingSheet];
  [self buildProgressSheet];
  [self buildReportSheet];
  [self buildLicenseSheet];

  Connect(appStateData, @"_mainWindow", mainWindow);
  Connect(mainWindowController, @"_mainWindow", mainWindow);
  Connect(mainWindowController, @"_progressViewController", progressViewController);
  Connect(mainWindowController, @"_storeContentViewController", storeContentViewController);
  Connect(mainWindowController, @"_reportWindowController", reportWindowController);
  Connect(mainWindowController, @"_openDatabaseWindowController", openDatabaseWindowController);
  Connect(mainWindowController, @"_licenseAgreementController", licenseAgreementController);
  Connect(openDatabaseWindowController, @"_workflowStepCompletionHandler", mainWindowController);
  Connect(storeContentViewController, @"folderViewController", folderViewController);
  Connect(storeContentViewController, @"loadingProgressController", loadingProgressController);
  Connect(folderViewController, @"folderView", outlineView);
  Connect(progressViewController, @"workflowStepHandler", mainWindowController);
  Connect(appDelegate, @"_progressViewController", progressViewController);
  [outlineView setDataSource:folderViewController];
  [outlineView setDelegate:folderViewController];
  [mainWindow setDelegate:mainWindowController];
  [NSApp setDelegate:appDelegate];

  [appStateData awakeFromNib];
  [mainWindowController awakeFromNib];
  [storeContentViewController awakeFromNib];
  [self buildMenu];
  [self bindOptions];
  AcceptWindowManagerCloseOnEveryWindow();

  [[NSNotificationCenter defaultCenter] addObserver:self
                                           selector:@selector(applicationDidFinishLaunching:)
                                               name:NSApplicationDidFinishLaunchingNotification
                                             object:NSApp];
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
  (void)notification;
  [mainWindow makeKeyAndOrderFront:self];
}

- (void)buildMainWindow {
  mainWindow = [[NSWindow alloc] initWithContentRect:NSMakeRect(120, 120, 720, 520)
                                           styleMask:NSTitledWindowMask | NSClosableWindowMask |
                                                     NSMiniaturizableWindowMask | NSResizableWindowMask
                                             backing:NSBackingStoreBuffered
                                               defer:NO];
  [mainWindow setReleasedWhenClosed:NO];
  NSView* content = [mainWindow contentView];

  NSToolbar* toolbar = [[[NSToolbar alloc] initWithIdentifier:@"MainToolbar"] autorelease];
  [toolbar setDelegate:self];
  [toolbar setDisplayMode:NSToolbarDisplayModeIconAndLabel];
  [mainWindow setToolbar:toolbar];
  Connect(mainWindowController, @"_mainToolbar", toolbar);

  NSTextField* hint = Label(content, NSMakeRect(16, 486, 680, 22), @"Tick the folders to convert, then click Convert.");
  [hint setAutoresizingMask:NSViewWidthSizable | NSViewMinYMargin];
  NSScrollView* scroll = [[[NSScrollView alloc] initWithFrame:NSMakeRect(16, 96, 688, 384)] autorelease];
  [scroll setHasVerticalScroller:YES];
  [scroll setBorderType:NSBezelBorder];
  [scroll setAutoresizingMask:NSViewWidthSizable | NSViewHeightSizable];
  outlineView = [[NSOutlineView alloc] initWithFrame:[[scroll contentView] bounds]];
  NSTableColumn* nameColumn = [[[NSTableColumn alloc] initWithIdentifier:kNameColumnIdentifier] autorelease];
  [[nameColumn headerCell] setStringValue:@"Folders"];
  [nameColumn setWidth:600];
  CheckBoxWithImageCell* cell = [[[CheckBoxWithImageCell alloc] init] autorelease];
  [cell setButtonType:NSSwitchButton];
  [nameColumn setDataCell:cell];
  [nameColumn setEditable:YES];
  NSTableColumn* selectedColumn = [[[NSTableColumn alloc] initWithIdentifier:kIsSelectedColumnIdentifier] autorelease];
  [[selectedColumn headerCell] setStringValue:@""];
  [selectedColumn setWidth:60];
  [selectedColumn setEditable:NO];
  [outlineView addTableColumn:nameColumn];
  [outlineView addTableColumn:selectedColumn];
  [outlineView setOutlineTableColumn:nameColumn];
  [outlineView setRowHeight:22.0];
  [outlineView setIndentationPerLevel:16.0];
  [scroll setDocumentView:outlineView];
  [content addSubview:scroll];

  NSButton* ignore = CheckBox(content, NSMakeRect(16, 62, 220, 24), @"Ignore empty folders");
  NSButton* contacts = CheckBox(content, NSMakeRect(246, 62, 200, 24), @"Merge contacts");
  NSButton* calendar = CheckBox(content, NSMakeRect(456, 62, 200, 24), @"Merge calendar");
  [ignore setTag:1];
  [contacts setTag:2];
  [calendar setTag:3];
  Label(content, NSMakeRect(16, 24, 330, 22), @"Maximum size of one PST file (GB, 0 = no limit):");
  NSTextField* sizeField = [[[NSTextField alloc] initWithFrame:NSMakeRect(350, 24, 60, 22)] autorelease];
  [content addSubview:sizeField];
  Connect(mainWindowController, @"_pstMaxSizeField", sizeField);
  NSTextField* loading = Label(content, NSMakeRect(456, 24, 248, 22), @"Loading folders...");
  [loading setTag:4];
}

- (void)bindOptions {
  NSView* content = [mainWindow contentView];
  [self bind:[content viewWithTag:1] kind:kBindButtonState to:storeContentViewController keyPath:@"ignoreEmptyFolders"];
  [self bind:[content viewWithTag:1] kind:kBindHidden to:storeContentViewController keyPath:@"hideIgnoreEmptyFolders"];
  [self bind:[content viewWithTag:2] kind:kBindButtonState to:storeContentViewController keyPath:@"mergeContacts"];
  [self bind:[content viewWithTag:3] kind:kBindButtonState to:storeContentViewController keyPath:@"mergeCalendar"];
  [self bind:[content viewWithTag:4] kind:kBindNotHidden to:storeContentViewController keyPath:@"folderLoading"];
  [self bind:[mainWindowController valueForKey:@"_pstMaxSizeField"]
        kind:kBindUserDefaultInteger
          to:[NSUserDefaults standardUserDefaults]
     keyPath:kMaxPSTFileSizeDefault];
}

- (void)buildMenu {
  NSMenu* menu = [[[NSMenu alloc] initWithTitle:[mainWindowController appName]] autorelease];
  [menu addItemWithTitle:[mainWindowController aboutTitle]
                  action:@selector(orderFrontStandardAboutPanel:)
           keyEquivalent:@""];
  [[menu addItemWithTitle:@"Open Source..." action:@selector(beginDatabaseSelection:) keyEquivalent:@"o"]
      setTarget:openDatabaseWindowController];
  [[menu addItemWithTitle:@"Convert..." action:@selector(clickConvert:) keyEquivalent:@"e"]
      setTarget:mainWindowController];
  [[menu addItemWithTitle:@"User Guide" action:@selector(openUserGuide:) keyEquivalent:@"?"] setTarget:appDelegate];
  [menu addItemWithTitle:[mainWindowController hideTitle] action:@selector(hide:) keyEquivalent:@"h"];
  [menu addItemWithTitle:[mainWindowController quitTitle] action:@selector(terminate:) keyEquivalent:@"q"];
  [NSApp setMainMenu:menu];
  // GNUstep's sheets hold the whole application modal, its menu too: Quit
  // must still be chosen during a conversion (the items that would begin
  // something else are not valid then).
  NSWindow* menuWindow = [menu window];
  if ([menuWindow isKindOfClass:[NSPanel class]]) [(NSPanel*)menuWindow setWorksWhenModal:YES];
}

- (void)buildSourceSheet {
  SheetWindow* sheet = [[SheetWindow alloc] initWithContentSize:NSMakeSize(500, 300) title:@"Choose the Mail to Convert"];
  sourceSheet = sheet;
  NSView* content = [sheet contentView];
  id target = openDatabaseWindowController;
  Label(content, NSMakeRect(20, 262, 460, 22), @"Where is the mail to convert?");
  Button(content, NSMakeRect(20, 222, 300, 28), @"Load my Apple Mail folder", target, @selector(clickLoadMailDatabase:));
  Button(content, NSMakeRect(20, 186, 300, 28), @"Browse for Library/Mail...", target, @selector(clickBrowseLibrary:));
  Button(content, NSMakeRect(20, 150, 300, 28), @"Any mail folder or exported mailboxes...", target,
         @selector(clickOpen:));
  MailDBViewDnD* drop = [[[MailDBViewDnD alloc] initWithFrame:NSMakeRect(20, 60, 460, 76)] autorelease];
  [drop setController:target];
  NSBox* box = [[[NSBox alloc] initWithFrame:[drop bounds]] autorelease];
  [box setTitle:@"Or drop one folder here"];
  [drop addSubview:box];
  [content addSubview:drop];
  Button(content, NSMakeRect(20, 16, 120, 28), @"Guide", target, @selector(openGuide:));
  [sheet setCancelButton:Button(content, NSMakeRect(360, 16, 120, 28), @"Cancel", target, @selector(clickCancel:))];
  Connect(openDatabaseWindowController, @"_openDatabaseWindow", sheet);
}

- (void)buildLoadingSheet {
  SheetWindow* sheet = [[SheetWindow alloc] initWithContentSize:NSMakeSize(500, 150) title:@"Loading the Mail Folders"];
  loadingSheet = sheet;
  NSView* content = [sheet contentView];
  Label(content, NSMakeRect(20, 112, 460, 22), @"Reading the mail folders...");
  [self bind:Label(content, NSMakeRect(20, 84, 460, 22), @"") kind:kBindStringValue to:loadingProgressController
       keyPath:@"progressMessage"];
  [self bind:Label(content, NSMakeRect(20, 58, 460, 22), @"") kind:kBindStringValue to:loadingProgressController
       keyPath:@"filePath"];
  [sheet setCancelButton:Button(content, NSMakeRect(360, 14, 120, 28), @"Cancel", loadingProgressController,
                                @selector(clickCancel:))];
  Connect(loadingProgressController, @"progressWindow", sheet);
}

- (void)buildProgressSheet {
  SheetWindow* sheet = [[SheetWindow alloc] initWithContentSize:NSMakeSize(560, 270) title:@"Converting"];
  progressSheet = sheet;
  NSView* content = [sheet contentView];
  ProgressViewController* model = progressViewController;
  NSTextField* source = Label(content, NSMakeRect(20, 234, 520, 22), @"");
  [[source cell] setLineBreakMode:NSLineBreakByTruncatingMiddle];
  [self bind:source kind:kBindStringValue to:model keyPath:@"filePath"];
  [self bind:Label(content, NSMakeRect(20, 206, 520, 22), @"") kind:kBindStringValue to:model
       keyPath:@"overallFoldersLabel"];
  NSProgressIndicator* overall = [[[NSProgressIndicator alloc] initWithFrame:NSMakeRect(20, 184, 520, 18)] autorelease];
  [overall setIndeterminate:NO];
  [content addSubview:overall];
  [self bind:overall kind:kBindDoubleValue to:model keyPath:@"overallProgressValue"];
  [self bind:Label(content, NSMakeRect(20, 158, 520, 22), @"") kind:kBindStringValue to:model
       keyPath:@"overallItemsLabel"];
  [self bind:Label(content, NSMakeRect(20, 126, 520, 22), @"") kind:kBindStringValue to:model
       keyPath:@"currentProgressLabel"];
  NSProgressIndicator* current = [[[NSProgressIndicator alloc] initWithFrame:NSMakeRect(20, 104, 520, 18)] autorelease];
  [current setIndeterminate:NO];
  [content addSubview:current];
  [self bind:current kind:kBindDoubleValue to:model keyPath:@"currentProgressValue"];
  [self bind:Label(content, NSMakeRect(20, 72, 520, 22), @"") kind:kBindStringValue to:model keyPath:@"progressMessage"];
  [sheet setCancelButton:Button(content, NSMakeRect(420, 16, 120, 28), @"Cancel", model, @selector(clickCancel:))];
  Connect(progressViewController, @"progressWindowDetailed", sheet);
}

- (void)buildReportSheet {
  SheetWindow* sheet = [[SheetWindow alloc] initWithContentSize:NSMakeSize(600, 420) title:@"Conversion Report"];
  reportSheet = sheet;
  NSView* content = [sheet contentView];
  ReportWindowController* model = reportWindowController;
  NSTextField* title = Label(content, NSMakeRect(20, 384, 560, 24), @"");
  [title setFont:[NSFont boldSystemFontOfSize:14.0]];
  [self bind:title kind:kBindStringValue to:model keyPath:@"reportTitle"];
  [self bind:ReportTextView(content, NSMakeRect(20, 170, 560, 206)) kind:kBindAttributedText to:model keyPath:@"report"];
  [self bind:PathLabel(content, NSMakeRect(20, 114, 560, 50)) kind:kBindStringValue to:model keyPath:@"footer1"];
  [self bind:PathLabel(content, NSMakeRect(20, 58, 560, 50)) kind:kBindStringValue to:model keyPath:@"footer2"];
  Button(content, NSMakeRect(20, 16, 140, 28), @"Locate Output", model, @selector(locateOutput:));
  Button(content, NSMakeRect(170, 16, 140, 28), @"Open Log", model, @selector(openLogReport:));
  NSButton* ok = Button(content, NSMakeRect(460, 16, 120, 28), @"OK", model, @selector(clickOk:));
  [sheet setDefaultButton:ok];
  [sheet setCancelButton:ok];
  Connect(reportWindowController, @"_reportWindow", sheet);
}

- (void)buildLicenseSheet {
  SheetWindow* sheet = [[SheetWindow alloc] initWithContentSize:NSMakeSize(520, 320) title:@"Terms of Use"];
  licenseSheet = sheet;
  NSView* content = [sheet contentView];
  NSTextView* terms = TextView(content, NSMakeRect(20, 60, 480, 240));
  [terms setString:kTermsOfUse];
  [sheet setCancelButton:Button(content, NSMakeRect(260, 16, 120, 28), @"Disagree", licenseAgreementController,
                                @selector(disagree:))];
  [sheet setDefaultButton:Button(content, NSMakeRect(380, 16, 120, 28), @"Agree", licenseAgreementController,
                                 @selector(agree:))];
  Connect(licenseAgreementController, @"_licenseAgreementWindow", sheet);
}

// --- toolbar delegate ---

- (NSArray*)toolbarAllowedItemIdentifiers:(NSToolbar*)toolbar {
  (void)toolbar;
  return [NSArray arrayWithObjects:kOpenItemIdentifier, kConvertItemIdentifier, kHelpItemIdentifier, nil];
}

- (NSArray*)toolbarDefaultItemIdentifiers:(NSToolbar*)toolbar {
  return [self toolbarAllowedItemIdentifiers:toolbar];
}

- (NSToolbarItem*)toolbar:(NSToolbar*)toolbar
        itemForItemIdentifier:(NSString*)identifier
    willBeInsertedIntoToolbar:(BOOL)flag {
  (void)toolbar;
  (void)flag;
  NSToolbarItem* item = [[[NSToolbarItem alloc] initWithItemIdentifier:identifier] autorelease];
  if ([identifier isEqual:kOpenItemIdentifier]) {
    [item setLabel:@"Open Source"];
    [item setImage:[NSImage imageNamed:@"Store.png"]];
    [item setTarget:openDatabaseWindowController];
    [item setAction:@selector(beginDatabaseSelection:)];
  } else if ([identifier isEqual:kConvertItemIdentifier]) {
    [item setLabel:@"Convert"];
    [item setImage:[NSImage imageNamed:@"Convert.png"]];
    [item setTag:kConvertToolbarItemTag];
    [item setTarget:mainWindowController];
    [item setAction:@selector(clickConvert:)];
  } else {
    [item setLabel:@"Help"];
    [item setImage:[NSImage imageNamed:@"Help.png"]];
    [item setTarget:appDelegate];
    [item setAction:@selector(openUserGuide:)];
  }
  return item;
}

- (NSWindow*)mainWindow { return mainWindow; }
- (NSWindow*)sourceSheet { return sourceSheet; }
- (NSWindow*)loadingSheet { return loadingSheet; }
- (NSWindow*)progressSheet { return progressSheet; }
- (NSWindow*)reportSheet { return reportSheet; }
- (NSWindow*)licenseSheet { return licenseSheet; }
- (NSOutlineView*)outlineView { return outlineView; }
- (AppDelegate*)appDelegate { return appDelegate; }
- (MainWindowController*)mainWindowController { return mainWindowController; }
- (OpenDatabaseWindowController*)openDatabaseWindowController { return openDatabaseWindowController; }
- (StoreContentViewController*)storeContentViewController { return storeContentViewController; }
- (FolderViewController*)folderViewController { return folderViewController; }
- (ProgressViewController*)progressViewController { return progressViewController; }
- (ReportWindowController*)reportWindowController { return reportWindowController; }

@end
