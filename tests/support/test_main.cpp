/*
 * Sets up UTF-8 paths before GoogleTest starts and runs the tests.
 */
#include <gtest/gtest.h>

#include "platform/utf8_paths.h"

int main(int argc, char** argv) {
  platform::UseUtf8Paths();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
