/*
 * Puts a parsed message into lines of text, and splits a Python script's output into descriptions
 * of the same form, so that two readings can be compared as plain strings. DescribeEmail calls
 * itself for attached messages with a deeper indent. Bodies and attachment data appear only as a
 * size and a hash, which keeps a mismatch short to print.
 */
#include "tests/support/email_description.h"

#include <cstdio>
#include <memory>
#include <sstream>

#include <boost/filesystem/path.hpp>
#include <gtest/gtest.h>

#include "tests/support/run_tool.h"

namespace test_support {
namespace {

// Text of nothing but blanks needs the early return: substr would throw when given npos as its
// start.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string Item(const char* kind, const platform::mime::BodyItem& item, const platform::mime::ByteData& data) {
  const std::string bytes(data.begin(), data.end());
  return std::string(kind) + " " + item.contentType + " " + item.filename + " " + std::to_string(bytes.size()) +
         " " + Fnv(bytes);
}

// A missing body and an empty one stay apart: "html -" against "html 0 cbf29ce484222325", the hash
// of no bytes.
std::string Body(const char* kind, bool present, const std::string& text) {
  if (!present) return std::string(kind) + " -";
  return std::string(kind) + " " + std::to_string(text.size()) + " " + Fnv(text);
}

}  // namespace

std::string Fnv(const std::string& bytes) {
  unsigned long long hash = 0xCBF29CE484222325ULL;
  // The bytes must be unsigned: a negative char would be sign-extended and flip the upper bits of
  // the hash. The product wraps modulo 2^64, as FNV wants.
  for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001B3ULL;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", hash);
  return text;
}

std::string Crlf(const std::string& lf) {
  std::string crlf;
  crlf.reserve(lf.size() + lf.size() / 16);
  for (char c : lf) {
    // An LF that already follows a CR gets another one, so "a\r\n" becomes "a\r\r\n"; pass text
    // with bare LFs.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  return crlf;
}

std::string DescribeEmail(const platform::mime::Email& email, const std::string& indent) {
  std::ostringstream out;
  std::string subject = email.Subject();
  out << indent << "subject " << subject << "\n";
  std::string text;
  const bool plain = email.GetPlainTextBody(text);
  out << indent << Body("plain", plain, text) << "\n";
  text.clear();
  const bool html = email.GetHtmlBody(text);
  out << indent << Body("html", html, text) << "\n";
  for (size_t i = 0; i < email.RelatedItems().size(); ++i) {
    platform::mime::ByteData data;
    email.GetRelatedData(i, data);
    out << indent << Item("related", email.RelatedItems()[i], data) << "\n";
  }
  for (size_t i = 0; i < email.Attachments().size(); ++i) {
    platform::mime::ByteData data;
    email.GetAttachmentData(i, data);
    out << indent << Item("attachment", email.Attachments()[i], data) << "\n";
  }
  const std::pair<const char*, const std::vector<platform::mime::Mailbox>*> kinds[] = {
      {"to", &email.To()}, {"cc", &email.Cc()}, {"bcc", &email.Bcc()}};
  for (const auto& kind : kinds) {
    for (const platform::mime::Mailbox& mailbox : *kind.second)
      out << indent << kind.first << " " << Trimmed(mailbox.name) << " <" << Trimmed(mailbox.address) << ">\n";
  }
  for (size_t i = 0; i < email.NumAttachedMessages(); ++i) {
    out << indent << "message\n";
    const std::unique_ptr<platform::mime::Email> attached = email.GetAttachedMessage(i);
    // A null result leaves the "message" line standing alone, so the attachment still shows in the
    // comparison.
    if (attached) out << DescribeEmail(*attached, indent + "  ");
  }
  return out.str();
}

std::string SupportScript(const std::string& name) {
  // Found from this source file's path as compiled in, so the source tree must still be there when
  // the tests run.
  return (boost::filesystem::path(__FILE__).parent_path() / name).string();
}

std::map<std::string, std::vector<std::string>> OracleDescriptions(const std::vector<std::string>& files,
                                                                   bool pstOrder) {
  std::vector<std::string> command = {"python3", SupportScript("email_oracle.py")};
  if (pstOrder) command.push_back("--pst-order");
  command.insert(command.end(), files.begin(), files.end());
  const ToolResult oracle = RunTool(command);
  // A failed run marks the test as failed but does not stop here; whatever was printed is still
  // parsed and returned.
  EXPECT_EQ(oracle.exit_code, 0) << oracle.output;
  std::map<std::string, std::vector<std::string>> descriptions;
  // Stays valid while files are added, since a std::map does not move its elements.
  std::vector<std::string>* current = nullptr;
  std::istringstream lines(oracle.output);
  std::string line;
  while (std::getline(lines, line)) {
    // "### a", "=== 0", "subject x" gives descriptions["a"] = {"subject x\n"}. Lines before the
    // first file or message heading are dropped.
    if (line.compare(0, 4, "### ") == 0) current = &descriptions[line.substr(4)];
    else if (current && line.compare(0, 4, "=== ") == 0) current->emplace_back();
    else if (current && !current->empty()) current->back() += line + "\n";
  }
  return descriptions;
}

}  // namespace test_support
