#import "ui/TerminationSignals.h"

#include <signal.h>
#include <unistd.h>

#import "ui/MainThread.h"

// The shell's convention for a process ended by a signal.
static const int kSignalExitBase = 128;

@interface TerminationSignalWaiter : NSObject {
 @public
  id _target;
  SEL _selector;
  sigset_t _signals;
}
- (void)waitForSignals:(id)unused;
@end

@implementation TerminationSignalWaiter

- (void)waitForSignals:(id)unused {
  (void)unused;
  bool received = false;
  for (;;) {
    int signalNumber = 0;
    if (sigwait(&_signals, &signalNumber) != 0) continue;
    if (received) _exit(kSignalExitBase + signalNumber);
    received = true;
    NSAutoreleasePool* pool = [[NSAutoreleasePool alloc] init];
    PerformOnMainThread(_target, _selector, [NSNumber numberWithInt:signalNumber], NO);
    [pool release];
  }
}

@end

void ReceiveTerminationSignals(id target, SEL selector) {
  TerminationSignalWaiter* waiter = [[TerminationSignalWaiter alloc] init];
  waiter->_target = [target retain];
  waiter->_selector = selector;
  sigemptyset(&waiter->_signals);
  sigaddset(&waiter->_signals, SIGTERM);
  sigaddset(&waiter->_signals, SIGINT);
  // Threads inherit the mask: blocked here, the signals are blocked everywhere.
  pthread_sigmask(SIG_BLOCK, &waiter->_signals, nullptr);
  [NSThread detachNewThreadSelector:@selector(waitForSignals:) toTarget:waiter withObject:nil];
}
