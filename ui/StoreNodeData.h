// The tree data of the root row: the source store, shown by its folder's name.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/ITreeNodeData.h"
#include "engine/model/IAssetStore.h"

@interface StoreNodeData : NSObject <ITreeNodeData> {
  // Not owned: StoreContentViewController holds the store while the tree shows.
  TobrinxMIMEEngineCommon::IAssetStore* _assetStore;
  int _folderType;
  BOOL isSelected;
  NSImage* iconRep;
  long long contentCount;
  NSAttributedString* attributedDescription;
}
- (id)initWithStore:(TobrinxMIMEEngineCommon::IAssetStore*)store;
- (TobrinxMIMEEngineCommon::IAssetStore*)_assetStore;
// The store path's last element without its extension.
- (NSString*)description;
@end
