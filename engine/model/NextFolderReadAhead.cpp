/*
 * Each thread keeps its own chain of pending starts, linked through outer_, and Drained runs only
 * the innermost one.
 */
#include "engine/model/NextFolderReadAhead.h"

#include <utility>

namespace TobrinxMIMEEngineCommon {
namespace {

thread_local NextFolderReadAhead* t_current = nullptr;

}  // namespace

NextFolderReadAhead::NextFolderReadAhead(std::function<void()> start) : start_(std::move(start)), outer_(t_current) {
  t_current = this;
}

NextFolderReadAhead::~NextFolderReadAhead() { t_current = outer_; }

void NextFolderReadAhead::Drained() {
  if (!t_current || !t_current->start_) return;
  // Moved out and cleared before the call, so that a Drained reached from inside start finds
  // nothing left to run.
  const std::function<void()> start = std::move(t_current->start_);
  t_current->start_ = nullptr;
  start();
}

}  // namespace TobrinxMIMEEngineCommon
