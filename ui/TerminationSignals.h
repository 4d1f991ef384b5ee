// SIGTERM and SIGINT, which GNUstep takes for itself (a conversion went on to
// its end), reach the application as a message on the main thread instead:
// there they cancel what runs and end the process once its files are
// closed. A second signal ends the process at once.
#pragma once
#import <Foundation/Foundation.h>

// Call from main before any other thread starts: the signals are blocked in
// every thread (threads inherit the mask) and taken by one waiting thread, which
// sends `selector` to `target` on the main thread with the signal's number
// (an NSNumber) as argument. Both stay for the life of the process.
void ReceiveTerminationSignals(id target, SEL selector);
