#pragma once

#include <string>

#include <boost/filesystem/fstream.hpp>

#include "engine/model/ILogger.h"

namespace TobrinxMIMEEngineCommon {

// The conversion log of one run: the brief report, kept in memory for the
// report window, and the detailed log file, written in UTF-8 without a
// byte-order mark. The file is complete once the logger is destroyed (or
// after Flush).
class TobrinxLogger final : public ILogger {
 public:
  // Creates the file at `path` (UTF-8), or empties it. A file that cannot be
  // opened leaves the stream failed; writes to it are then lost.
  explicit TobrinxLogger(const std::string& path);
  ~TobrinxLogger();
  TobrinxLogger(const TobrinxLogger&) = delete;
  TobrinxLogger& operator=(const TobrinxLogger&) = delete;

  // Appends the text to the brief when `toBrief`, its UTF-8 bytes to the file
  // when `toFile`. Does not flush.
  void Log(const std::wstring& text, bool toBrief, bool toFile) override;
  void Flush() override;

  const std::wstring& GetBriefReport() const { return brief_; }

 private:
  std::wstring brief_;
  boost::filesystem::ofstream file_;
};

}  // namespace TobrinxMIMEEngineCommon
