#pragma once

namespace TobrinxMIMEEngineCommon {

// Shown on the progress presenter at every commit of an output PST.
const wchar_t kWritingDataToDisk[] = L"Writing data to disk.";

}  // namespace TobrinxMIMEEngineCommon
