#pragma once

// Between two folders of an export the writer saves and commits the first,
// while the workers would wait for the second's first items to be asked for.
// While one of these is in scope on the writer's thread, the first folder's
// read-ahead starts the next folder reading (once) when its own last items
// are all being prepared, or when it runs out, so that the next folder's
// first items are ready by the end of that commit.

#include <functional>

namespace TobrinxMIMEEngineCommon {

class NextFolderReadAhead {
 public:
  // start: rewinds the next folder and starts its read-ahead.
  explicit NextFolderReadAhead(std::function<void()> start);
  ~NextFolderReadAhead();
  NextFolderReadAhead(const NextFolderReadAhead&) = delete;
  NextFolderReadAhead& operator=(const NextFolderReadAhead&) = delete;

  // Called by a read-ahead whose last items are being prepared, or that ran
  // out: runs the start of the one in scope on this thread, the first time only.
  static void Drained();

 private:
  std::function<void()> start_;
  NextFolderReadAhead* outer_;  // the one in scope before this one
};

}  // namespace TobrinxMIMEEngineCommon
