// The folder tree's outline view: built from a loaded store, with check
// boxes, counts, icons and the selection rules (a plain click sets a folder
// and its visible sub-folders, Option-click the folder alone), and the
// hiding of folders known to be empty.
#pragma once
#import <AppKit/AppKit.h>

#import "ui/TreeNode.h"
#include "engine/model/IAssetStore.h"

extern NSString* const kNameColumnIdentifier;        // "NameColumn": check box, icon, title
extern NSString* const kIsSelectedColumnIdentifier;  // "IsSelectedColumn": tool-tips only

@interface FolderViewController : NSObject {
  NSOutlineView* folderView;  // outlet; this controller is its data source and delegate
  TreeNode* rootNode;         // retained
  BOOL ignoreEmptyFolders;    // a copy of the store controller's option
}
@property BOOL ignoreEmptyFolders;

- (TreeNode*)rootNode;
// Builds, keeps and shows the tree of the store, fully expanded, and returns its root.
- (TreeNode*)PopulateTreeForStore:(TobrinxMIMEEngineCommon::IAssetStore*)store;
// Expands every row below the node, top down.
- (void)expandChildrenOfTreeNode:(TreeNode*)node;
- (void)PopulateTreeForAssetFolder:(const boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>&)folder
                    ParentTreeNode:(TreeNode*)parent;
- (void)clear;
- (void)invalidateView;
// Type 0 sets every node; the flag recurses into the live children.
- (void)SetSelectedForTreeNode:(TreeNode*)node Value:(BOOL)value FolderType:(int)type IncludeChildren:(BOOL)recurse;
// Appends, in pre-order, the data of the selected visible folders below node
// (nil: the root); with ignoreEmptyFolders, folders of count 0 are left out.
- (void)getSelectedItems:(TreeNode*)node NodeArray:(NSMutableArray*)items;
// Hides the folders of count 0 with no live descendant; returns whether node stays live.
- (BOOL)MarkEmptyChidrenForTreeNode:(TreeNode*)node;
- (void)UnMarkEmptyChidrenForTreeNode:(TreeNode*)node;
- (NSImage*)getIconRepForFolder:(int)folderType;

// The outline view's data source and delegate (declared here, as GCC's
// Objective-C does not honour the optional methods of AppKit's protocols).
// The item is a TreeNode; nil stands for the root.
- (NSInteger)outlineView:(NSOutlineView*)view numberOfChildrenOfItem:(id)item;
- (id)outlineView:(NSOutlineView*)view child:(NSInteger)index ofItem:(id)item;
- (BOOL)outlineView:(NSOutlineView*)view isItemExpandable:(id)item;
- (BOOL)outlineView:(NSOutlineView*)view isGroupItem:(id)item;
- (BOOL)outlineView:(NSOutlineView*)view shouldShowOutlineCellForItem:(id)item;
- (CGFloat)outlineView:(NSOutlineView*)view heightOfRowByItem:(id)item;
- (id)outlineView:(NSOutlineView*)view objectValueForTableColumn:(NSTableColumn*)column byItem:(id)item;
- (NSCell*)outlineView:(NSOutlineView*)view dataCellForTableColumn:(NSTableColumn*)column item:(id)item;
- (NSString*)outlineView:(NSOutlineView*)view
          toolTipForCell:(NSCell*)cell
                    rect:(NSRectPointer)rect
             tableColumn:(NSTableColumn*)column
                    item:(id)item
           mouseLocation:(NSPoint)location;
- (void)outlineView:(NSOutlineView*)view willDisplayCell:(id)cell forTableColumn:(NSTableColumn*)column item:(id)item;
- (void)outlineView:(NSOutlineView*)view setObjectValue:(id)value forTableColumn:(NSTableColumn*)column byItem:(id)item;
@end
