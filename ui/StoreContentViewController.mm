#import "ui/StoreContentViewController.h"

#include <exception>

#import "ui/Alerts.h"
#import "ui/MainThread.h"
#import "ui/AppStateData.h"
#import "ui/LoadingProgressPresenterWrapper.h"
#import "ui/WideText.h"
#include "engine/model/ILogger.h"
#include "engine/model/ResultCodes.h"
#include "engine/model/StoreType.h"
#include "ui/SourceStoreFactory.h"

using namespace TobrinxMIMEEngineCommon;

static NSString* const kIgnoreEmptyFoldersKeyPath = @"ignoreEmptyFolders";
static NSString* const kSupportAddress = @"support@quorvane.example";

@implementation StoreContentViewController

@synthesize ignoreEmptyFolders, hideIgnoreEmptyFolders, folderLoading, mergeContacts, mergeCalendar;

- (void)awakeFromNib {
  [self addObserver:self forKeyPath:kIgnoreEmptyFoldersKeyPath options:NSKeyValueObservingOptionNew context:NULL];
  [self setMergeCalendar:YES];
  [self setMergeContacts:YES];
}

- (void)dealloc {
  [self removeObserver:self forKeyPath:kIgnoreEmptyFoldersKeyPath];
  [rootNode release];
  [folderViewController release];
  [loadingProgressController release];
  _sourceAssetStore.reset();
  [super dealloc];
}

- (void)observeValueForKeyPath:(NSString*)keyPath ofObject:(id)object change:(NSDictionary*)change context:(void*)context {
  (void)keyPath;
  (void)object;
  (void)change;
  (void)context;
  [folderViewController setIgnoreEmptyFolders:ignoreEmptyFolders];
  if (ignoreEmptyFolders)
    [folderViewController MarkEmptyChidrenForTreeNode:rootNode];
  else
    [folderViewController UnMarkEmptyChidrenForTreeNode:rootNode];
  [folderViewController invalidateView];
}

- (TreeNode*)rootNode {
  return rootNode;
}

- (boost::shared_ptr<IAssetStore>)sourceAssetStore {
  return _sourceAssetStore;
}

- (void)loadStore:(NSString*)path {
  if (_sourceAssetStore) {
    if (SameSourcePath(_sourceAssetStore->GetPath(), NSStringToFileSystemPath(path))) return;
    _sourceAssetStore->Close(boost::shared_ptr<IProgressPresenter>(), boost::shared_ptr<ILogger>());
    _sourceAssetStore.reset();
  }
  [rootNode release];
  rootNode = nil;
  [folderViewController clear];
  [self setFolderLoading:YES];
  [self performSelectorInBackground:@selector(loadFolder:) withObject:path];
}

- (void)setHideIgnoreEmptyFoldersNumber:(NSNumber*)hide {
  [self setHideIgnoreEmptyFolders:[hide boolValue]];
}

- (void)finishFailedLoad {
  [self setFolderLoading:NO];
}

// Closes and drops a store that did not load.
- (void)dropStore:(const boost::shared_ptr<IAssetStore>&)store {
  if (store) {
    try {
      store->Close(boost::shared_ptr<IProgressPresenter>(), boost::shared_ptr<ILogger>());
    } catch (const std::exception&) {
      // The store is being dropped; a failing close changes nothing for the user.
    }
  }
  _sourceAssetStore.reset();
  PerformOnMainThread(self, @selector(finishFailedLoad), nil, NO);
}

- (void)loadFolder:(NSString*)path {
  NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
  const std::string fsPath = NSStringToFileSystemPath(path);
  NSWindow* mainWindow = [[AppStateData getSingleton] _mainWindow];
  boost::shared_ptr<IAssetStore> store;
  bool sheetShown = false;
  int result = LoadResult::Failed;
  try {
    store = MakeSourceStore(ProbeSourceLayout(fsPath), fsPath);
    _sourceAssetStore = store;
    const int storeType = store->GetType();
    PerformOnMainThread(self, @selector(setHideIgnoreEmptyFoldersNumber:), [NSNumber numberWithBool:storeType == StoreType::AppleMailMailbox], NO);
    [[[AppStateData getSingleton] _stateData] setObject:[NSNumber numberWithInt:storeType] forKey:kSourceFormatKey];
    PerformOnMainThread(loadingProgressController, @selector(beginProgress:), mainWindow, YES);
    sheetShown = true;
    boost::shared_ptr<IProgressPresenter> presenter(new LoadingProgressPresenterWrapper(loadingProgressController));
    boost::shared_ptr<ICancelable> cancelable(new LoadingCancelable(loadingProgressController));
    [loadingProgressController setCancel:NO];
    result = store->Load(presenter, cancelable, boost::shared_ptr<ILogger>(), false, true);
  } catch (const std::exception&) {
    // A folder that cannot be probed or listed fails the load like result 2.
    result = LoadResult::Failed;
  }
  if (sheetShown)
    PerformOnMainThread(loadingProgressController, @selector(endProgress), nil, YES);
  if (result == LoadResult::Loaded) {
    PerformOnMainThread(self, @selector(loadFolderView), nil, NO);
  } else {
    [self dropStore:store];
    if (result == LoadResult::Failed)
      PerformOnMainThread(self, @selector(showLoadFailureAlert), nil, NO);
  }
  [pool release];
}

- (void)loadFolderView {
  if (!_sourceAssetStore) return;
  TreeNode* root = [folderViewController PopulateTreeForStore:_sourceAssetStore.get()];
  [root retain];
  [rootNode release];
  rootNode = root;
  if (ignoreEmptyFolders) {
    [folderViewController MarkEmptyChidrenForTreeNode:rootNode];
    [folderViewController invalidateView];
  }
  [self setFolderLoading:NO];
}

- (void)showLoadFailureAlert {
  RunAlert(@"Error occurred while loading your email data.",
           [NSString stringWithFormat:@"%@%@",
                                      @"This may happen if you do not have sufficient previledges to access the source "
                                      @"path. If this problem persists then please contact us at ",
                                      kSupportAddress]);
}

- (NSMutableArray*)getSelectedItems {
  NSMutableArray* items = [NSMutableArray array];
  [folderViewController getSelectedItems:nil NodeArray:items];
  return items;
}

- (IBAction)clickNext:(id)sender {
  (void)sender;
}

- (void)endWizard {
}

- (void)preLoadSubView {
}

@end
