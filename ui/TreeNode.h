// One node of the folder tree. A node that is not live is hidden: children,
// numberOfChildren and childAtIndex: see live children only; allchildren
// sees them all.
#pragma once
#import <Foundation/Foundation.h>

#import "ui/ITreeNodeData.h"

@interface TreeNode : NSObject {
  TreeNode* nodeParent;                 // not retained
  id<ITreeNodeData> nodeData;           // retained
  NSMutableArray* nodeChildren;         // of TreeNode, retained
  BOOL isLive;
}
+ (TreeNode*)treeNodeWithData:(id<ITreeNodeData>)data;  // autoreleased, no parent, no children
- (id)initWithData:(id<ITreeNodeData>)data parent:(TreeNode*)parent children:(NSArray*)children;
- (id<ITreeNodeData>)nodeData;
- (TreeNode*)nodeParent;
- (void)setNodeParent:(TreeNode*)parent;
// Appends the child and makes self its parent.
- (void)addChild:(TreeNode*)child;
- (NSArray*)children;
- (NSUInteger)numberOfChildren;
// The index-th live child, or nil when there are not that many.
- (TreeNode*)childAtIndex:(NSUInteger)index;
- (NSArray*)allchildren;
- (BOOL)isLive;
- (void)setIsLive:(BOOL)live;
@end
