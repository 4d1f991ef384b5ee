// What the progress sheet shows, as the export thread last left it. The
// export thread changes it for every item; the main thread takes the latest
// at its own pace, a few times a second, so that thousands of messages do
// not cost thousands of redraws.
#pragma once
#include <mutex>
#include <string>

struct ProgressDisplay {
  std::wstring progressMessage;
  std::wstring filePath;
  std::wstring currentProgressLabel;
  std::wstring overallFoldersLabel;
  std::wstring overallItemsLabel;
  bool hasCurrentProgressValue = false;  // false: the bar shows nothing (nil)
  double currentProgressValue = 0.0;     // percent
  bool hasOverallProgressValue = false;
  double overallProgressValue = 0.0;
};

class ProgressDisplayState {
 public:
  // Any thread: changes the display under the lock.
  template <typename Change>
  void Update(Change change) {
    std::lock_guard<std::mutex> lock(mutex_);
    change(display_);
    changed_ = true;
  }
  // Copies the display into `latest` and answers true when it changed since
  // the last take; answers false and leaves `latest` alone otherwise.
  bool TakeIfChanged(ProgressDisplay& latest);

 private:
  std::mutex mutex_;
  ProgressDisplay display_;
  bool changed_ = false;
};
