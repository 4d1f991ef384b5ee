#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace TobrinxMIMEEngineCommon {

// The local offset, in seconds east of UTC, at a local time given as fields.
// The repair takes it as an argument so that tests fix the zone.
using LocalOffsetFunction = std::function<long(const std::tm& localFields)>;

// The machine's own local offset (its time zone and daylight-saving rules).
LocalOffsetFunction MachineLocalOffsetFunction();

// Rebuilds a Date value from whatever tokens of it can be recognised, in any
// order and with any separators, and writes it back field by field:
// "Tue, 14 Jan 2014 10:20:30 +0100". A zone found in the text is copied as
// written; without one the local offset at the fields is written.
std::string RepairDateText(const std::string& value, const LocalOffsetFunction& localOffset);

}  // namespace TobrinxMIMEEngineCommon
