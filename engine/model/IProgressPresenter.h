#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// The progress display; the engine only calls it and expects nothing back.
// Weights are items, or bytes for an mbox folder. Destroyed through its
// concrete class.
class IProgressPresenter {
 public:
  virtual void SetCurrentTotal(long total) = 0;  // weight of the folder being imported
  virtual void SetOverallTotal(long total) = 0;  // weight of the whole run
  virtual void Advance(long weight) = 0;         // one item of that weight is being processed
  virtual void SetCurrentLabel(const std::wstring& text) = 0;
  virtual void SetOverallFoldersLabel(const std::wstring& text) = 0;
  virtual void SetMessage(const std::wstring& text) = 0;
  virtual void SetFilePath(const std::wstring& text) = 0;

 protected:
  ~IProgressPresenter() = default;
};

}  // namespace TobrinxMIMEEngineCommon
