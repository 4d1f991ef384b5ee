#pragma once

#include <cstdint>
#include <string>

#include "platform/mime/rfc822_date.h"

namespace platform {
namespace mime {

// One instant and the zone it was written in. A fresh object holds the Unix
// epoch in UTC; a text that cannot be read leaves the object unchanged.
class DateTime {
 public:
  bool SetFromRfc822(const std::string& text) { return ParseRfc822Date(text, date_); }
  int64_t GetAsUnixTime() const { return date_.unixTime; }
  // In the zone it was read in: "Tue, 14 Jan 2014 10:20:30 +0100".
  std::string GetAsRfc822() const { return FormatRfc822Date(date_); }

 private:
  ParsedDate date_;
};

}  // namespace mime
}  // namespace platform
