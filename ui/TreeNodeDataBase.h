// What every row of the folder tree keeps: its tick, type, icon, count and
// title. Subclasses say which engine object the row stands for.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/ITreeNodeData.h"

@interface TreeNodeDataBase : NSObject <ITreeNodeData> {
  int _folderType;
  BOOL isSelected;
  NSImage* iconRep;                          // nil until the row is first shown
  long long contentCount;                    // -1 when unknown
  NSAttributedString* attributedDescription;
}
@end
