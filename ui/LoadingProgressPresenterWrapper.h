// The engine's loader reports to the loading sheet through these two: only
// the texts reach it, the counts are dropped; cancel is the sheet's flag.
// Neither retains the controller; each load makes its own pair.
#pragma once
#import "ui/LoadingProgressController.h"
#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

class LoadingProgressPresenterWrapper : public TobrinxMIMEEngineCommon::IProgressPresenter {
 public:
  explicit LoadingProgressPresenterWrapper(LoadingProgressController* controller) : controller_(controller) {}
  void SetCurrentTotal(long) override {}
  void SetOverallTotal(long) override {}
  void Advance(long) override {}
  void SetCurrentLabel(const std::wstring& text) override;
  void SetOverallFoldersLabel(const std::wstring&) override {}
  void SetMessage(const std::wstring& text) override;
  void SetFilePath(const std::wstring& text) override;

 private:
  LoadingProgressController* controller_;
};

class LoadingCancelable : public TobrinxMIMEEngineCommon::ICancelable {
 public:
  explicit LoadingCancelable(LoadingProgressController* controller) : controller_(controller) {}
  bool IsCancelled() const override;

 private:
  LoadingProgressController* controller_;
};
