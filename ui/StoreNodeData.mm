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

- (void)dealloc {
  [iconRep release];
  [attributedDescription release];
  [super dealloc];
}

- (NSString*)description {
  if (_assetStore == nullptr) return @"";
  return WStringToNSString(PathStem(_assetStore->GetPath()));
}

- (TobrinxMIMEEngineCommon::IAssetStore*)_assetStore {
  return _assetStore;
}

- (boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>)getFolder {
  return boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>();
}

- (BOOL)isSelected {
  return isSelected;
}

- (void)setIsSelected:(BOOL)selected {
  isSelected = selected;
}

- (int)_folderType {
  return _folderType;
}

- (void)set_folderType:(int)type {
  _folderType = type;
}

- (NSImage*)iconRep {
  return iconRep;
}

- (void)setIconRep:(NSImage*)icon {
  if (icon == iconRep) return;
  [iconRep release];
  iconRep = [icon retain];
}

- (long long)contentCount {
  return contentCount;
}

- (void)setContentCount:(long long)count {
  contentCount = count;
}

- (NSAttributedString*)attributedDescription {
  return attributedDescription;
}

- (void)setAttributedDescription:(NSAttributedString*)description {
  if (description == attributedDescription) return;
  [attributedDescription release];
  attributedDescription = [description retain];
}

@end
