#import "ui/ProgressPresenterWrapper.h"

#import "ui/WideText.h"

// A share of a total in percent; a zero total shows an empty bar.
static NSNumber* Percent(long long done, long long total) {
  if (total == 0) return [NSNumber numberWithDouble:0.0];
  return [NSNumber numberWithDouble:static_cast<double>(done) * 100.0 / static_cast<double>(total)];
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
  [controller_ postCurrentProgressValue:Percent(currentDone_, currentTotal_)];
  currentShown_ = weightsAreItems_ ? currentDone_ : currentShown_ + 1;
  NSString* label = [NSString stringWithFormat:@"%@ [ %lld", WStringToNSString(currentLabel_), currentShown_];
  if (weightsAreItems_) label = [label stringByAppendingFormat:@" / %lld", currentTotal_];
  [controller_ postCurrentProgressLabel:[label stringByAppendingString:@" ]"]];

  overallDone_ += weight;
  [controller_ postOverallProgressValue:Percent(overallDone_, overallTotal_)];
  overallShown_ = weightsAreItems_ ? overallDone_ : overallShown_ + 1;
  NSString* overall = [NSString stringWithFormat:@"Overall: Items [ %lld", overallShown_];
  if (weightsAreItems_) overall = [overall stringByAppendingFormat:@" / %lld", overallTotal_];
  [controller_ postOverallItemsLabel:[overall stringByAppendingString:@" ]"]];
}

void ProgressPresenterWrapper::SetCurrentLabel(const std::wstring& text) {
  currentLabel_ = text;
  [controller_ postCurrentProgressLabel:WStringToNSString(text)];
}

void ProgressPresenterWrapper::SetOverallFoldersLabel(const std::wstring& text) {
  [controller_ postOverallFoldersLabel:WStringToNSString(text)];
}

void ProgressPresenterWrapper::SetMessage(const std::wstring& text) {
  [controller_ postProgressMessage:WStringToNSString(text)];
}

void ProgressPresenterWrapper::SetFilePath(const std::wstring& text) {
  [controller_ postFilePath:WStringToNSString(text)];
}

void ProgressPresenterWrapper::Reset() {
  [controller_ postCurrentProgressLabel:@""];
  [controller_ postOverallFoldersLabel:@""];
  [controller_ postOverallItemsLabel:@""];
  [controller_ postProgressMessage:@""];
  [controller_ postCurrentProgressValue:nil];
  [controller_ postOverallProgressValue:nil];
}

bool ProgressCancelableWrapper::IsCancelled() const {
  return [controller_ _cancelProgress];
}
