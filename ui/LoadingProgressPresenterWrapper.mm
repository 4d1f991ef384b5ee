#import "ui/LoadingProgressPresenterWrapper.h"

#import "ui/WideText.h"

// Called on the loader thread: each text is a string of its own for the main thread.
void LoadingProgressPresenterWrapper::SetCurrentLabel(const std::wstring& text) {
  [controller_ updateProgressMessage:WStringToNSString(text)];
}

void LoadingProgressPresenterWrapper::SetMessage(const std::wstring& text) {
  [controller_ updateProgressMessage:WStringToNSString(text)];
}

void LoadingProgressPresenterWrapper::SetFilePath(const std::wstring& text) {
  [controller_ updateFilePath:WStringToNSString(text)];
}

bool LoadingCancelable::IsCancelled() const {
  return [controller_ cancel];
}
