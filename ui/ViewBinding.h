// Our stand-in for the nib's bindings: keeps one view in step with one key
// path of a model object through key-value observing, and writes a control's
// changes back. Observed changes arrive on the main thread (the controllers
// post them there), so views are only touched there.
#pragma once
#import <AppKit/AppKit.h>

typedef enum {
  kBindStringValue,      // NSControl's string; nil shows empty
  kBindDoubleValue,      // NSProgressIndicator's value; nil shows 0
  kBindButtonState,      // a check box, both ways
  kBindHidden,           // the view's hidden flag
  kBindNotHidden,        // hidden while the value is NO
  kBindAttributedText,   // an NSTextView's whole text, in the view's own font
  kBindUserDefaultInteger,  // an NSTextField and a non-negative integer user default, both ways
} ViewBindingKind;

@interface ViewBinding : NSObject {
  id _view;          // retained
  id _model;         // retained
  NSString* _keyPath;
  ViewBindingKind _kind;
  NSString* _lastValidText;  // kBindUserDefaultInteger: the field's text as last accepted
}
// An autoreleased binding, already applied once; the owner keeps it alive.
+ (ViewBinding*)bindView:(id)view kind:(ViewBindingKind)kind toModel:(id)model keyPath:(NSString*)keyPath;
- (void)unbind;
@end
