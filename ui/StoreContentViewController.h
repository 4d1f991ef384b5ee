// Owner of the source store: loads a chosen folder on a loader thread behind
// the loading sheet, picks the store class from the folder's layout, hands
// the loaded store to the folder tree, and holds the options set beside it.
#pragma once
#import <AppKit/AppKit.h>
#include <boost/shared_ptr.hpp>

#import "ui/FolderViewController.h"
#import "ui/LoadingProgressController.h"
#include "engine/model/IAssetStore.h"

@interface StoreContentViewController : NSObject {
  FolderViewController* folderViewController;             // outlet
  LoadingProgressController* loadingProgressController;   // outlet
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetStore> _sourceAssetStore;  // owned here
  TreeNode* rootNode;  // retained
  BOOL ignoreEmptyFolders;
  BOOL hideIgnoreEmptyFolders;  // YES while the store is a folder of exported mailboxes
  BOOL folderLoading;           // YES while a load is under way
  BOOL mergeContacts;
  BOOL mergeCalendar;
}
@property BOOL ignoreEmptyFolders;
@property BOOL hideIgnoreEmptyFolders;
@property BOOL folderLoading;
@property BOOL mergeContacts;
@property BOOL mergeCalendar;

- (TreeNode*)rootNode;
- (boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetStore>)sourceAssetStore;
// Main thread: loads the folder unless it is the one already held.
- (void)loadStore:(NSString*)path;
// Loader thread.
- (void)loadFolder:(NSString*)path;
// Main thread, after a successful load.
- (void)loadFolderView;
// The ticked folders' node data, in tree order.
- (NSMutableArray*)getSelectedItems;
// Main thread: the alert after a failed load.
- (void)showLoadFailureAlert;
- (IBAction)clickNext:(id)sender;
- (void)endWizard;
- (void)preLoadSubView;
@end
