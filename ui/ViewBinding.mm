#import "ui/ViewBinding.h"

@interface ViewBinding (Applying)
// Shows the model's current value in the view.
- (void)apply;
@end

@implementation ViewBinding

+ (ViewBinding*)bindView:(id)view kind:(ViewBindingKind)kind toModel:(id)model keyPath:(NSString*)keyPath {
  ViewBinding* binding = [[[ViewBinding alloc] init] autorelease];
  binding->_view = [view retain];
  binding->_model = [model retain];
  binding->_keyPath = [keyPath copy];
  binding->_kind = kind;
  if (kind == kBindUserDefaultInteger) {
    [view setDelegate:binding];
    const NSInteger stored = [[NSUserDefaults standardUserDefaults] integerForKey:keyPath];
    [view setIntegerValue:(stored > 0 ? stored : 0)];
    binding->_lastValidText = [[view stringValue] copy];
    return binding;
  }
  if (kind == kBindButtonState) {
    [view setTarget:binding];
    [view setAction:@selector(controlChanged:)];
  }
  [model addObserver:binding forKeyPath:keyPath options:0 context:NULL];
  [binding apply];
  return binding;
}

- (void)unbind {
  if (_kind != kBindUserDefaultInteger) [_model removeObserver:self forKeyPath:_keyPath];
  [_model release];
  _model = nil;
}

- (void)dealloc {
  if (_model != nil) [self unbind];
  [_view release];
  [_keyPath release];
  [_lastValidText release];
  [super dealloc];
}

- (void)apply {
  id value = [_model valueForKeyPath:_keyPath];
  switch (_kind) {
    case kBindStringValue: [_view setStringValue:(value != nil ? [value description] : @"")]; break;
    case kBindDoubleValue: [_view setDoubleValue:[value doubleValue]]; break;
    case kBindButtonState: [_view setState:([value boolValue] ? NSOnState : NSOffState)]; break;
    case kBindHidden: [_view setHidden:[value boolValue]]; break;
    case kBindNotHidden: [_view setHidden:![value boolValue]]; break;
    case kBindAttributedText: {
      // The model's texts carry no font of their own.
      NSFont* font = [[[_view font] retain] autorelease];
      [[_view textStorage] setAttributedString:(value != nil ? value : [[[NSAttributedString alloc] init] autorelease])];
      if (font != nil) [_view setFont:font];
      break;
    }
    case kBindUserDefaultInteger: break;
  }
}

- (void)observeValueForKeyPath:(NSString*)keyPath ofObject:(id)object change:(NSDictionary*)change context:(void*)context {
  (void)keyPath;
  (void)object;
  (void)change;
  (void)context;
  [self apply];
}

- (void)controlChanged:(id)sender {
  [_model setValue:[NSNumber numberWithBool:[sender state] == NSOnState] forKeyPath:_keyPath];
}

- (void)controlTextDidChange:(NSNotification*)notification {
  // While the user types, the text lives in the field editor, not yet in the field.
  NSText* editor = [[notification userInfo] objectForKey:@"NSFieldEditor"];
  NSString* text = editor != nil ? [editor string] : [_view stringValue];
  // GNUstep does not apply the formatter's refusal while the user types: the
  // field takes back its text as last accepted (the formatter has beeped).
  NSFormatter* formatter = [_view formatter];
  if (formatter != nil && ![formatter isPartialStringValid:text newEditingString:NULL errorDescription:NULL]) {
    if (editor != nil) {
      [editor setString:_lastValidText];
      [editor setSelectedRange:NSMakeRange([_lastValidText length], 0)];
    } else {
      [_view setStringValue:_lastValidText];
    }
    return;
  }
  [_lastValidText release];
  _lastValidText = [text copy];
  const NSInteger value = [text integerValue];
  [[NSUserDefaults standardUserDefaults] setInteger:(value > 0 ? value : 0) forKey:_keyPath];
}

@end
