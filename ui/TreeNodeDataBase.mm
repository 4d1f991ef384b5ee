#import "ui/TreeNodeDataBase.h"

@implementation TreeNodeDataBase

- (void)dealloc {
  [iconRep release];
  [attributedDescription release];
  [super dealloc];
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
