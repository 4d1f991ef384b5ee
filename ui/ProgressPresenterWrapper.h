// The export run's progress, kept as totals and left for the progress sheet
// in its display state (the sheet shows the latest a few times a second).
// With weights-are-items (Apple Mail data folders, each item weighs 1) the
// counters show done / total; otherwise (mbox, weights are bytes) they count
// Advance calls, one per message. Neither class retains the controller.
#pragma once
#import "ui/ProgressViewController.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

class ProgressPresenterWrapper : public TobrinxMIMEEngineCommon::IProgressPresenter {
 public:
  ProgressPresenterWrapper(ProgressViewController* controller, bool weightsAreItems)
      : display_(*[controller progressDisplayState]), weightsAreItems_(weightsAreItems) {}
  void SetCurrentTotal(long total) override;
  void SetOverallTotal(long total) override;
  void Advance(long weight) override;
  void SetCurrentLabel(const std::wstring& text) override;
  void SetOverallFoldersLabel(const std::wstring& text) override;
  void SetMessage(const std::wstring& text) override;
  void SetFilePath(const std::wstring& text) override;
  // Clears every text and bar of the sheet but the file path.
  void Reset();

 private:
  ProgressDisplayState& display_;  // the controller's, which outlives the run
  bool weightsAreItems_;
  long long currentTotal_ = 0;
  long long overallTotal_ = 0;
  long long currentDone_ = 0;
  long long overallDone_ = 0;
  long long overallShown_ = 0;
  long long currentShown_ = 0;
  std::wstring currentLabel_;
};

// Cancelled by the sheet's Cancel button, or by a Quit that waits for the run.
class ProgressCancelableWrapper : public TobrinxMIMEEngineCommon::ICancelable {
 public:
  explicit ProgressCancelableWrapper(ProgressViewController* controller) : controller_(controller) {}
  bool IsCancelled() const override;

 private:
  ProgressViewController* controller_;
};
