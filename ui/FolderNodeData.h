// The tree data of one engine folder: its tick, type, icon, count and title.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/TreeNodeDataBase.h"

@interface FolderNodeData : TreeNodeDataBase {
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder> _assetFolder;
}
// Ticked, with the folder's type and count; the title is the name followed,
// for a known count, by " [count]" in bold blue.
- (id)initWithAssetFolder:(const boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>&)folder;
@end
