#pragma once

#include <string>
#include <vector>

#include "engine/model/ICancelable.h"
#include "engine/model/IProgressPresenter.h"

namespace source_fixtures {

// Keeps the labels and file paths a load reports.
class RecordingPresenter : public TobrinxMIMEEngineCommon::IProgressPresenter {
 public:
  void SetCurrentTotal(long) override {}
  void SetOverallTotal(long) override {}
  void Advance(long) override {}
  void SetCurrentLabel(const std::wstring& text) override { labels.push_back(text); }
  void SetOverallFoldersLabel(const std::wstring&) override {}
  void SetMessage(const std::wstring&) override {}
  void SetFilePath(const std::wstring& text) override { filePaths.push_back(text); }

  std::vector<std::wstring> labels;
  std::vector<std::wstring> filePaths;
};

// Answers "cancelled" from its (n+1)-th question on.
class CancelAfter : public TobrinxMIMEEngineCommon::ICancelable {
 public:
  explicit CancelAfter(int questions) : left_(questions) {}
  // With 2, the first two questions see 2 and 1 and get "no", the third sees 0 and gets "yes".
  bool IsCancelled() const override { return left_-- <= 0; }

 private:
  // Mutable because the question is const yet has to count.
  mutable int left_;
};

}  // namespace source_fixtures
