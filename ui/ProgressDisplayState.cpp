/*
 * Copies the latest display and clears its flag under one lock, so no Update in between is lost.
 */
#include "ui/ProgressDisplayState.h"

bool ProgressDisplayState::TakeIfChanged(ProgressDisplay& latest) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!changed_) return false;
  latest = display_;
  changed_ = false;
  return true;
}
