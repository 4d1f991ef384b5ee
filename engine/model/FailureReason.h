#pragma once

#include <exception>
#include <string>

namespace TobrinxMIMEEngineCommon {

// Why an operation failed, in words for the log: for a file error of the PST
// library or of Boost.Filesystem, the system's error text and the file (for
// example No space left on device: "/out/Apple Mail Export.pst" (fwrite
// failed)); for any other exception its own text. Empty when the failure
// carries no text.
std::wstring FailureReason(const std::exception_ptr& failure);

}  // namespace TobrinxMIMEEngineCommon
