// Hands a message to the main thread so that it arrives while a sheet's or
// an alert's modal loop runs there too (GNUstep's common modes leave the
// modal-panel mode out, and its sheets run such a loop).
#pragma once
#import <Foundation/Foundation.h>

void PerformOnMainThread(id target, SEL selector, id argument, BOOL waitUntilDone);
