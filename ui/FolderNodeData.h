// The tree data of one engine folder: its tick, type, icon, count and title.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/ITreeNodeData.h"

@interface FolderNodeData : NSObject <ITreeNodeData> {
  boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder> _assetFolder;
  int _folderType;
  BOOL isSelected;
  NSImage* iconRep;                     // nil until the row is first shown
  long long contentCount;               // -1 when unknown
  NSAttributedString* attributedDescription;
}
// Ticked, with the folder's type and count; the title is the name followed,
// for a known count, by " [count]" in bold blue.
- (id)initWithAssetFolder:(const boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>&)folder;
@end
