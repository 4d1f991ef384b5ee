#pragma once

// The message kit's reading of a parsed message, in the form that
// tests/support/email_oracle.py prints for Python's email package, so that a
// test can hold the two side by side.

#include <map>
#include <string>
#include <vector>

#include "platform/mime/email.h"

namespace test_support {

// FNV-1a (64 bits) of the bytes, as 16 hex digits.
std::string Fnv(const std::string& bytes);

// The text with CR LF in place of every LF.
std::string Crlf(const std::string& lf);

// Lines "subject ...", "plain <size> <fnv>" or "plain -", "html ...", then
// "related <type> <name> <size> <fnv>" and "attachment ..." lines, "to|cc|bcc
// <name> <<address>>" lines, and "message" followed by the attached message
// indented by two blanks; each line ends with "\n".
std::string DescribeEmail(const platform::mime::Email& email, const std::string& indent = "");

// The path of a script of tests/support.
std::string SupportScript(const std::string& name);

// Python's reading of the files (email_oracle.py, one run for all): for each
// file, the description of each of its messages. `pstOrder` asks for the
// form a PST holds (see the script).
std::map<std::string, std::vector<std::string>> OracleDescriptions(const std::vector<std::string>& files,
                                                                   bool pstOrder);

}  // namespace test_support
