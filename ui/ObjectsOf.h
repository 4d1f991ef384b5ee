// The objects of an NSArray for a C++ range loop (GCC's Objective-C++ has no
// fast enumeration). The vector is a snapshot; the array may change meanwhile.
#pragma once
#import <Foundation/Foundation.h>
#include <vector>

inline std::vector<id> ObjectsOf(NSArray* array) {
  std::vector<id> objects;
  const NSUInteger count = [array count];
  objects.reserve(count);
  for (NSUInteger i = 0; i < count; ++i) objects.push_back([array objectAtIndex:i]);
  return objects;
}
