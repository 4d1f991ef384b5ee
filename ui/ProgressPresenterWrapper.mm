#import "ui/ProgressPresenterWrapper.h"

// A share of a total in percent; a zero total shows an empty bar.
static double Percent(long long done, long long total) {
  if (total == 0) return 0.0;
  return static_cast<double>(done) * 100.0 / static_cast<double>(total);
}

// "<label> [ <shown>", with " / <total>" when the weights count items, then " ]".
static std::wstring Counter(const std::wstring& label, long long shown, bool withTotal, long long total) {
  std::wstring text = label + L" [ " + std::to_wstring(shown);
  if (withTotal) text += L" / " + std::to_wstring(total);
  return text + L" ]";
}

void ProgressPresenterWrapper::SetCurrentTotal(long total) {
  currentTotal_ = total;
  currentDone_ = 0;
  currentShown_ = 0;
}

void ProgressPresenterWrapper::SetOverallTotal(long total) {
  overallTotal_ = total;
  overallDone_ = 0;
  overallShown_ = 0;
}

void ProgressPresenterWrapper::Advance(long weight) {
  currentDone_ += weight;
  currentShown_ = weightsAreItems_ ? currentDone_ : currentShown_ + 1;
  overallDone_ += weight;
  overallShown_ = weightsAreItems_ ? overallDone_ : overallShown_ + 1;
  std::wstring current = Counter(currentLabel_, currentShown_, weightsAreItems_, currentTotal_);
  std::wstring overall = Counter(L"Overall: Items", overallShown_, weightsAreItems_, overallTotal_);
  const double currentPercent = Percent(currentDone_, currentTotal_);
  const double overallPercent = Percent(overallDone_, overallTotal_);
  display_.Update([&](ProgressDisplay& display) {
    display.hasCurrentProgressValue = true;
    display.currentProgressValue = currentPercent;
    display.currentProgressLabel.swap(current);
    display.hasOverallProgressValue = true;
    display.overallProgressValue = overallPercent;
    display.overallItemsLabel.swap(overall);
  });
}

void ProgressPresenterWrapper::SetCurrentLabel(const std::wstring& text) {
  currentLabel_ = text;
  display_.Update([&](ProgressDisplay& display) { display.currentProgressLabel = text; });
}

void ProgressPresenterWrapper::SetOverallFoldersLabel(const std::wstring& text) {
  display_.Update([&](ProgressDisplay& display) { display.overallFoldersLabel = text; });
}

void ProgressPresenterWrapper::SetMessage(const std::wstring& text) {
  display_.Update([&](ProgressDisplay& display) { display.progressMessage = text; });
}

void ProgressPresenterWrapper::SetFilePath(const std::wstring& text) {
  display_.Update([&](ProgressDisplay& display) { display.filePath = text; });
}

void ProgressPresenterWrapper::Reset() {
  display_.Update([](ProgressDisplay& display) {
    display.currentProgressLabel.clear();
    display.overallFoldersLabel.clear();
    display.overallItemsLabel.clear();
    display.progressMessage.clear();
    display.hasCurrentProgressValue = false;
    display.hasOverallProgressValue = false;
  });
}

bool ProgressCancelableWrapper::IsCancelled() const {
  return [controller_ _cancelProgress] || [controller_ quitsWhenRunEnds];
}
