#import "ui/StoreNodeData.h"

#import "ui/WideText.h"
#include "ui/SourceStoreFactory.h"

static NSDictionary* StoreTitleAttributes() {
  static NSDictionary* attributes = nil;
  if (attributes == nil) {
    attributes = [[NSDictionary alloc]
        initWithObjectsAndKeys:[NSFont boldSystemFontOfSize:[NSFont systemFontSize]], NSFontAttributeName, nil];
  }
  return attributes;
}

@implementation StoreNodeData

- (id)initWithStore:(TobrinxMIMEEngineCommon::IAssetStore*)store {
  if ((self = [super init]) != nil) {
    _assetStore = store;
    _folderType = kStoreNodeFolderType;
    isSelected = NO;
    contentCount = kUnknownContentCount;
    attributedDescription = [[NSAttributedString alloc] initWithString:[self description]
                                                            attributes:StoreTitleAttributes()];
  }
  return self;
}

- (NSString*)description {
  if (_assetStore == nullptr) return @"";
  return WStringToNSString(PathStem(_assetStore->GetPath()));
}

- (TobrinxMIMEEngineCommon::IAssetStore*)_assetStore {
  return _assetStore;
}

@end
