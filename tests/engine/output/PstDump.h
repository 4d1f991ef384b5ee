#pragma once

// A written PST read back message by message and property by property, as
// lines of text to compare two conversions with: the store's properties,
// then every folder below the root (its properties and its hierarchy and
// contents tables, row by row and cell by cell) and every message of it in
// contents-table order (properties, recipient rows, attachment rows, each
// attachment's properties and, for an attached message, the same again).
//
// Values that differ between two conversions of the same source by design
// are written as placeholders: every search key, every time that lies in
// [nowFrom, nowTo] (the times a message gets when it is made), and the
// store's record key wherever it appears inside a binary value.

#include <ctime>
#include <string>
#include <vector>

namespace output_test {

std::vector<std::string> DumpPst(const std::string& path, std::time_t nowFrom, std::time_t nowTo);

// "" when the dumps are equal, else the first difference with its place.
std::string FirstDifference(const std::vector<std::string>& expected, const std::vector<std::string>& actual);

}  // namespace output_test
