#import "ui/FolderViewController.h"

#import "ui/CheckBoxWithImageCell.h"
#import "ui/ObjectsOf.h"
#import "ui/FolderNodeData.h"
#import "ui/StoreNodeData.h"
#include "engine/model/FolderType.h"

NSString* const kNameColumnIdentifier = @"NameColumn";
NSString* const kIsSelectedColumnIdentifier = @"IsSelectedColumn";

using TobrinxMIMEEngineCommon::IAssetFolder;
namespace FolderType = TobrinxMIMEEngineCommon::FolderType;

// Icon sizes, in points.
static const CGFloat kStoreIconSize = 24.0, kFolderIconSize = 18.0;
static const CGFloat kStoreRowHeight = 36.0, kFolderRowHeight = 22.0;

static BOOL IsStoreItem(TreeNode* item) {
  return [[item nodeData] _folderType] == kStoreNodeFolderType;
}

@implementation FolderViewController

@synthesize ignoreEmptyFolders;

- (void)dealloc {
  [rootNode release];
  [folderView release];
  [super dealloc];
}

- (TreeNode*)rootNode {
  return rootNode;
}

- (TreeNode*)PopulateTreeForStore:(TobrinxMIMEEngineCommon::IAssetStore*)store {
  StoreNodeData* data = [[[StoreNodeData alloc] initWithStore:store] autorelease];
  TreeNode* root = [TreeNode treeNodeWithData:data];
  [self PopulateTreeForAssetFolder:store->GetRootFolder() ParentTreeNode:root];
  [root retain];
  [rootNode release];
  rootNode = root;
  [self invalidateView];
  [self expandChildrenOfTreeNode:rootNode];
  [folderView setNeedsDisplay:YES];
  return rootNode;
}

// Every row open, top down: GNUstep's expandItem:nil expandChildren:YES
// leaves the tree closed.
- (void)expandChildrenOfTreeNode:(TreeNode*)node {
  for (TreeNode* child : ObjectsOf([node children])) {
    [folderView expandItem:child];
    [self expandChildrenOfTreeNode:child];
  }
}

- (void)PopulateTreeForAssetFolder:(const boost::shared_ptr<IAssetFolder>&)folder ParentTreeNode:(TreeNode*)parent {
  if (!folder) return;
  const int type = folder->GetType();
  if (type == FolderType::Journal || type == FolderType::StickyNotes || type == FolderType::Tasks) return;
  FolderNodeData* data = [[[FolderNodeData alloc] initWithAssetFolder:folder] autorelease];
  TreeNode* node = [TreeNode treeNodeWithData:data];
  for (const boost::shared_ptr<IAssetFolder>& child : folder->GetSubFolders())
    [self PopulateTreeForAssetFolder:child ParentTreeNode:node];
  [parent addChild:node];
}

- (void)clear {
  [rootNode release];
  rootNode = nil;
  [self invalidateView];
}

- (void)invalidateView {
  [folderView reloadData];
  [folderView setNeedsDisplay:YES];
}

- (void)SetSelectedForTreeNode:(TreeNode*)node Value:(BOOL)value FolderType:(int)type IncludeChildren:(BOOL)recurse {
  id<ITreeNodeData> data = [node nodeData];
  const int nodeType = [data _folderType];
  if (type == 0 || type == nodeType || (type == FolderType::Mail && nodeType == kStoreNodeFolderType))
    [data setIsSelected:value];
  if (!recurse) return;
  for (TreeNode* child : ObjectsOf([node children]))
    [self SetSelectedForTreeNode:child Value:value FolderType:type IncludeChildren:YES];
}

- (void)getSelectedItems:(TreeNode*)node NodeArray:(NSMutableArray*)items {
  if (node == nil) node = rootNode;
  if (node == nil) return;
  id<ITreeNodeData> data = [node nodeData];
  if ([data isSelected] && [data _folderType] != kStoreNodeFolderType &&
      (!ignoreEmptyFolders || [data contentCount] != 0))
    [items addObject:data];
  for (TreeNode* child : ObjectsOf([node children])) [self getSelectedItems:child NodeArray:items];
}

- (BOOL)MarkEmptyChidrenForTreeNode:(TreeNode*)node {
  BOOL anyLiveChild = NO;
  for (TreeNode* child : ObjectsOf([node children]))
    if ([self MarkEmptyChidrenForTreeNode:child]) anyLiveChild = YES;
  const BOOL live = anyLiveChild || [[node nodeData] contentCount] != 0;
  [node setIsLive:live];
  return live;
}

- (void)UnMarkEmptyChidrenForTreeNode:(TreeNode*)node {
  [node setIsLive:YES];
  for (TreeNode* child : ObjectsOf([node allchildren])) [self UnMarkEmptyChidrenForTreeNode:child];
}

- (NSImage*)getIconRepForFolder:(int)folderType {
  NSString* name = @"Folder.png";
  switch (folderType) {
    case FolderType::Calendar: name = @"Calendar.png"; break;
    case FolderType::Contacts: name = @"Contact.png"; break;
    case FolderType::Generic: name = @"AssetFolder.png"; break;
    case 8:
    case kStoreNodeFolderType: name = @"Store.png"; break;
    default: break;
  }
  NSImage* image = [NSImage imageNamed:name];
  if (image == nil) return nil;
  const CGFloat side = folderType == kStoreNodeFolderType ? kStoreIconSize : kFolderIconSize;
  [image setScalesWhenResized:YES];
  [image setSize:NSMakeSize(side, side)];
  return image;
}

// --- outline data source and delegate; the nil item is the root ---

- (NSInteger)outlineView:(NSOutlineView*)view numberOfChildrenOfItem:(id)item {
  (void)view;
  return static_cast<NSInteger>([(item == nil ? rootNode : (TreeNode*)item) numberOfChildren]);
}

- (id)outlineView:(NSOutlineView*)view child:(NSInteger)index ofItem:(id)item {
  (void)view;
  return [(item == nil ? rootNode : (TreeNode*)item) childAtIndex:static_cast<NSUInteger>(index)];
}

- (BOOL)outlineView:(NSOutlineView*)view isItemExpandable:(id)item {
  (void)view;
  if (item == nil) return YES;
  return [(TreeNode*)item numberOfChildren] != 0;
}

- (BOOL)outlineView:(NSOutlineView*)view isGroupItem:(id)item {
  (void)view;
  return IsStoreItem(item);
}

- (BOOL)outlineView:(NSOutlineView*)view shouldShowOutlineCellForItem:(id)item {
  (void)view;
  return !IsStoreItem(item);
}

- (CGFloat)outlineView:(NSOutlineView*)view heightOfRowByItem:(id)item {
  (void)view;
  return IsStoreItem(item) ? kStoreRowHeight : kFolderRowHeight;
}

- (id)outlineView:(NSOutlineView*)view objectValueForTableColumn:(NSTableColumn*)column byItem:(id)item {
  (void)view;
  if (column != nil && ![[column identifier] isEqual:kNameColumnIdentifier]) return nil;
  return [NSNumber numberWithBool:[[(TreeNode*)item nodeData] isSelected]];
}

- (NSCell*)outlineView:(NSOutlineView*)view dataCellForTableColumn:(NSTableColumn*)column item:(id)item {
  if (column == nil && IsStoreItem(item))
    return [[view tableColumnWithIdentifier:kNameColumnIdentifier] dataCell];
  return [column dataCell];
}

- (NSString*)outlineView:(NSOutlineView*)view
          toolTipForCell:(NSCell*)cell
                    rect:(NSRectPointer)rect
             tableColumn:(NSTableColumn*)column
                    item:(id)item
           mouseLocation:(NSPoint)location {
  (void)view;
  (void)cell;
  (void)rect;
  (void)location;
  if ([[column identifier] isEqual:kIsSelectedColumnIdentifier] && [(TreeNode*)item numberOfChildren] != 0)
    return @"Option + click to exclude subfolders from selection.";
  return nil;
}

- (void)outlineView:(NSOutlineView*)view
    willDisplayCell:(id)cell
     forTableColumn:(NSTableColumn*)column
               item:(id)item {
  (void)view;
  const BOOL nameColumn = [[column identifier] isEqual:kNameColumnIdentifier];
  if (!nameColumn && !(column == nil && IsStoreItem(item))) return;
  id<ITreeNodeData> data = [(TreeNode*)item nodeData];
  if ([data iconRep] == nil) [data setIconRep:[self getIconRepForFolder:[data _folderType]]];
  if (![cell isKindOfClass:[CheckBoxWithImageCell class]]) return;
  [cell setIcon:[data iconRep]];
  [cell setAttributedTitle:[data attributedDescription]];
  [cell setDrawCheckbox:YES];
}

- (void)outlineView:(NSOutlineView*)view
     setObjectValue:(id)value
     forTableColumn:(NSTableColumn*)column
             byItem:(id)item {
  if ([[column identifier] isEqual:kNameColumnIdentifier]) {
    const NSUInteger flags = [NSEvent modifierFlags];
    const BOOL optionDown = (flags & NSAlternateKeyMask) != 0;
    [self SetSelectedForTreeNode:item Value:[value boolValue] FolderType:0 IncludeChildren:!optionDown];
  }
  [view setNeedsDisplay:YES];
}

@end
