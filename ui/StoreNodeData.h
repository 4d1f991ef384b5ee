// The tree data of the root row: the source store, shown by its folder's name.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/TreeNodeDataBase.h"
#include "engine/model/IAssetStore.h"

@interface StoreNodeData : TreeNodeDataBase {
  // Not owned: StoreContentViewController holds the store while the tree shows.
  TobrinxMIMEEngineCommon::IAssetStore* _assetStore;
}
- (id)initWithStore:(TobrinxMIMEEngineCommon::IAssetStore*)store;
- (TobrinxMIMEEngineCommon::IAssetStore*)_assetStore;
// The store path's last element without its extension.
- (NSString*)description;
@end
