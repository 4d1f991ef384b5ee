// What one node of the folder tree carries.
#pragma once
#import <AppKit/AppKit.h>
#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetFolder.h"

// The tree's own type for the store row, beside the engine's FolderType values.
enum { kStoreNodeFolderType = 9 };
// A content count that is not known.
enum { kUnknownContentCount = -1 };

@protocol ITreeNodeData <NSObject>
- (boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>)getFolder;
- (BOOL)isSelected;
- (void)setIsSelected:(BOOL)selected;
- (int)_folderType;
- (void)set_folderType:(int)type;
- (NSImage*)iconRep;
- (void)setIconRep:(NSImage*)icon;
- (long long)contentCount;
- (void)setContentCount:(long long)count;
- (NSAttributedString*)attributedDescription;
- (void)setAttributedDescription:(NSAttributedString*)description;
@end
