/*
 * Checks how the logger routes text by its two flags, wide text to a brief report in memory and
 * UTF-8 to the file, which is read back as raw bytes.
 */
#include "engine/model/TobrinxLogger.h"

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_paths.h"

namespace {

using TobrinxMIMEEngineCommon::TobrinxLogger;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(TobrinxLogger, WritesUtf8ToTheFileAndWideTextToTheBrief) {
  const std::string path =
      test_support::OutputDir("engine/model/logger") + "/Detailed Log Report.txt";
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the logger opens the same path.
  std::ofstream(path) << "an earlier run's log";
  {
    TobrinxLogger logger(path);
    EXPECT_EQ(ReadFile(path), "") << "an existing log is emptied";
    logger.Log(L"both \u00E9\r\n", true, true);
    logger.Log(L"file \U0001F600", false, true);
    logger.Log(L"\r\nbrief", true, false);
    logger.Log(L"neither", false, false);
    EXPECT_EQ(logger.GetBriefReport(), L"both \u00E9\r\n\r\nbrief");
    logger.Flush();
    EXPECT_EQ(ReadFile(path), "both \xC3\xA9\r\nfile \xF0\x9F\x98\x80");
  }
  // Read again once the logger is destroyed: its destruction must neither add to nor cut what
  // Flush wrote.
  EXPECT_EQ(ReadFile(path), "both \xC3\xA9\r\nfile \xF0\x9F\x98\x80");
}

TEST(TobrinxLogger, AFileThatCannotBeOpenedLosesItsLinesQuietly) {
  const std::string dir = test_support::OutputDir("engine/model/logger_unopenable");
  TobrinxLogger logger(dir);  // a directory
  logger.Log(L"text", true, true);
  logger.Flush();
  EXPECT_EQ(logger.GetBriefReport(), L"text");
}

}  // namespace
