// Our stand-in for the main nib, which GNUstep cannot read: builds the main
// window, its toolbar and menu, the sheets, and the controllers, connects
// their outlets and bindings, then wakes the objects as loading a nib would.
// It owns everything it made for the life of the process.
#pragma once
#import <AppKit/AppKit.h>

@class AppDelegate, AppStateData, FolderViewController, LicenseAgreementController, LoadingProgressController,
    MainWindowController, OpenDatabaseWindowController, ProgressViewController, ReportWindowController,
    StoreContentViewController;

@interface MainNib : NSObject {
  NSMutableArray* _topLevelObjects;
  NSMutableArray* _bindings;
  NSWindow* mainWindow;
  NSWindow* sourceSheet;
  NSWindow* loadingSheet;
  NSWindow* progressSheet;
  NSWindow* reportSheet;
  NSWindow* licenseSheet;
  NSOutlineView* outlineView;
  AppDelegate* appDelegate;
  AppStateData* appStateData;
  MainWindowController* mainWindowController;
  OpenDatabaseWindowController* openDatabaseWindowController;
  StoreContentViewController* storeContentViewController;
  FolderViewController* folderViewController;
  LoadingProgressController* loadingProgressController;
  ProgressViewController* progressViewController;
  ReportWindowController* reportWindowController;
  LicenseAgreementController* licenseAgreementController;
}
// Builds and wakes everything; the main window is shown when the application
// has finished launching.
+ (MainNib*)loadMainNib;
// The same, with a subclass of MainWindowController in its place.
+ (MainNib*)loadMainNibWithMainWindowControllerClass:(Class)controllerClass;
- (NSWindow*)mainWindow;
- (NSWindow*)sourceSheet;
- (NSWindow*)loadingSheet;
- (NSWindow*)progressSheet;
- (NSWindow*)reportSheet;
- (NSWindow*)licenseSheet;
- (NSOutlineView*)outlineView;
- (AppDelegate*)appDelegate;
- (MainWindowController*)mainWindowController;
- (OpenDatabaseWindowController*)openDatabaseWindowController;
- (StoreContentViewController*)storeContentViewController;
- (FolderViewController*)folderViewController;
- (ProgressViewController*)progressViewController;
- (ReportWindowController*)reportWindowController;
@end
