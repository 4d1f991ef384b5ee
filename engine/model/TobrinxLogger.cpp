/*
 * Sends each text to a string in memory, to a UTF-8 file, to both or to neither, as its two flags
 * say.
 */
#include "engine/model/TobrinxLogger.h"

#include "pst/util/charset_conversions.h"

namespace TobrinxMIMEEngineCommon {

// Binary mode writes the converted bytes unchanged, with no translation of line ends.
TobrinxLogger::TobrinxLogger(const std::string& path)
    : file_(boost::filesystem::path(path), std::ios::out | std::ios::binary | std::ios::trunc) {}

TobrinxLogger::~TobrinxLogger() = default;

void TobrinxLogger::Log(const std::wstring& text, bool toBrief, bool toFile) {
  if (toBrief) brief_ += text;
  if (toFile) {
    const std::string bytes = pstlib::WStringToMultiBytes(text);
    file_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

void TobrinxLogger::Flush() { file_.flush(); }

}  // namespace TobrinxMIMEEngineCommon
