#import "ui/FolderNodeData.h"

#import "ui/WideText.h"

// The count's colour in a folder's title.
static const CGFloat kCountRed = 0.078125, kCountGreen = 0.24609375, kCountBlue = 0.46875;

static NSDictionary* NameAttributes() {
  static NSDictionary* attributes = nil;
  if (attributes == nil) {
    attributes = [[NSDictionary alloc]
        initWithObjectsAndKeys:[NSFont systemFontOfSize:[NSFont systemFontSize]], NSFontAttributeName, nil];
  }
  return attributes;
}

static NSDictionary* CountAttributes() {
  static NSDictionary* attributes = nil;
  if (attributes == nil) {
    attributes = [[NSDictionary alloc]
        initWithObjectsAndKeys:[NSFont boldSystemFontOfSize:[NSFont systemFontSize]], NSFontAttributeName,
                               [NSColor colorWithDeviceRed:kCountRed green:kCountGreen blue:kCountBlue alpha:1.0],
                               NSForegroundColorAttributeName, nil];
  }
  return attributes;
}

@implementation FolderNodeData

- (id)initWithAssetFolder:(const boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>&)folder {
  if ((self = [super init]) != nil) {
    _assetFolder = folder;
    _folderType = folder->GetType();
    isSelected = YES;
    contentCount = folder->GetCount();
    NSMutableAttributedString* title =
        [[[NSMutableAttributedString alloc] initWithString:WStringToNSString(folder->GetName())
                                                attributes:NameAttributes()] autorelease];
    if (contentCount >= 0) {
      NSString* count = [NSString stringWithFormat:@" [%li]", static_cast<long>(contentCount)];
      [title appendAttributedString:[[[NSAttributedString alloc] initWithString:count
                                                                     attributes:CountAttributes()] autorelease]];
    }
    attributedDescription = [title copy];
  }
  return self;
}

- (void)dealloc {
  _assetFolder.reset();
  [super dealloc];
}

- (boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetFolder>)getFolder {
  return _assetFolder;
}

@end
