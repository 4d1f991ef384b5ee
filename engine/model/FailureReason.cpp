/*
 * Turns a captured exception into log text: it is rethrown to recover its type, put into words as
 * UTF-8, then widened.
 */
#include "engine/model/FailureReason.h"

#include <cstring>

#include "engine/model/Utf8Text.h"
#include "pst/ndb/file_error.h"

namespace TobrinxMIMEEngineCommon {
namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string ReasonOf(const std::exception& e) {
  if (const auto* cause = dynamic_cast<const pstlib::file_error_cause*>(&e)) {
    const std::string where = Quoted(cause->path()) + " (" + e.what() + ")";
    // Error number 0 has no system error text to add, so only the path and operation remain.
    return cause->error_number() == 0 ? where : std::strerror(cause->error_number()) + (": " + where);
  }
  // Boost's own text already holds the operation, the system's error text and
  // the paths.
  return e.what();
}

}  // namespace

std::wstring FailureReason(const std::exception_ptr& failure) {
  // Rethrowing a null exception_ptr is undefined behaviour, so this check must come first.
  if (!failure) return std::wstring();
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return Utf8ToWide(ReasonOf(e));
  } catch (...) {
  }
  // Reached only when the thrown object is not a std::exception.
  return std::wstring();
}

}  // namespace TobrinxMIMEEngineCommon
