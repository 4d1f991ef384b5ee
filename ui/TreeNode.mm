#import "ui/TreeNode.h"

#import "ui/ObjectsOf.h"

@implementation TreeNode

+ (TreeNode*)treeNodeWithData:(id<ITreeNodeData>)data {
  return [[[TreeNode alloc] initWithData:data parent:nil children:[NSArray array]] autorelease];
}

- (id)initWithData:(id<ITreeNodeData>)data parent:(TreeNode*)parent children:(NSArray*)children {
  if ((self = [super init]) != nil) {
    nodeData = [data retain];
    nodeChildren = [[NSMutableArray alloc] initWithArray:children];
    nodeParent = parent;
    isLive = YES;
  }
  return self;
}

- (void)dealloc {
  // Children outliving this node must not point back at it.
  for (TreeNode* child : ObjectsOf(nodeChildren)) [child setNodeParent:nil];
  [nodeChildren release];
  [nodeData release];
  [super dealloc];
}

- (id<ITreeNodeData>)nodeData {
  return nodeData;
}

- (TreeNode*)nodeParent {
  return nodeParent;
}

- (void)setNodeParent:(TreeNode*)parent {
  nodeParent = parent;
}

- (void)addChild:(TreeNode*)child {
  [nodeChildren addObject:child];
  [child setNodeParent:self];
}

- (NSArray*)children {
  NSMutableArray* live = [NSMutableArray array];
  for (TreeNode* child : ObjectsOf(nodeChildren))
    if ([child isLive]) [live addObject:child];
  return live;
}

- (NSUInteger)numberOfChildren {
  NSUInteger count = 0;
  for (TreeNode* child : ObjectsOf(nodeChildren))
    if ([child isLive]) ++count;
  return count;
}

- (TreeNode*)childAtIndex:(NSUInteger)index {
  for (TreeNode* child : ObjectsOf(nodeChildren)) {
    if (![child isLive]) continue;
    if (index == 0) return child;
    --index;
  }
  return nil;
}

- (NSArray*)allchildren {
  return [[nodeChildren copy] autorelease];
}

- (BOOL)isLive {
  return isLive;
}

- (void)setIsLive:(BOOL)live {
  isLive = live;
}

@end
