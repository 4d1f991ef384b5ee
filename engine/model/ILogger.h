#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// The conversion log: a brief report and a detailed log file. Texts carry
// their own line ends; nothing is added between them. Destroyed through its
// concrete class.
class ILogger {
 public:
  virtual void Log(const std::wstring& text, bool toBrief, bool toFile) = 0;
  // Writes out what the log file holds so far, so that a later crash loses
  // nothing logged before this call.
  virtual void Flush() = 0;

 protected:
  ~ILogger() = default;
};

}  // namespace TobrinxMIMEEngineCommon
