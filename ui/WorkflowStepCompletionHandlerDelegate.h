// How a finished step of the workflow tells the main window's controller.
#pragma once
#import <Foundation/Foundation.h>

@protocol WorkflowStepCompletionHandlerDelegate <NSObject>
@optional
// `sender` is the controller of the step that finished.
- (void)workflowStepCompleted:(id)sender;
@end
