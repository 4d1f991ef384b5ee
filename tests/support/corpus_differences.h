#pragma once

// Where our reading of a message of the shared MIME corpus differs from
// Python's email package (tests/support/email_oracle.py), and why: each
// entry replaces `oracle`, a piece of the oracle's description of message
// `index` of `file`, with `ours` before the two are compared. Used by the
// kit's corpus test and by the whole-path test into a PST (where the oracle
// describes recipient rows: a difference in a recipient has both forms).

#include <string>
#include <vector>

namespace test_support {

struct CorpusDifference {
  const char* file;    // relative to corpora/mime
  size_t index;        // the message's number in the file
  const char* oracle;  // as Python reads it
  const char* ours;    // as the kit reads it
};

inline const std::vector<CorpusDifference>& CorpusDifferences() {
  static const std::vector<CorpusDifference> differences = {
      // A multipart in which no boundary line occurs and that holds nothing
      // but blanks: Python reads it as a leaf of that type, an attachment of
      // 0 to 4 bytes of white space; the kit reads a multipart without parts
      // and adds nothing (one that holds text is kept as an attachment).
      {"messages/attachment_emails/attachment_message_rfc822_inline_image.eml", 0,
       "  attachment multipart/mixed  0 cbf29ce484222325\n", ""},
      {"messages/error_emails/bad_date_header2.eml", 0, "attachment multipart/alternative  2 083cb407b4f40f36\n", ""},
      {"messages/error_emails/empty_in_reply_to.eml", 0, "attachment multipart/related  0 cbf29ce484222325\n", ""},
      {"messages/error_emails/missing_body.eml", 0, "attachment multipart/mixed  4 f92da098830dd271\n", ""},
      {"messages/error_emails/must_supply_encoding.eml", 0, "attachment multipart/alternative  0 cbf29ce484222325\n",
       ""},
      // The same, in multiparts nested inside one of the same boundary: GMime
      // gives the boundary to the innermost multipart, Python to the
      // outermost. And a multipart that is never closed: Python drops the
      // last line end of its last part, GMime keeps it.
      {"simple.mbox", 0, "plain 179 959a401feb29e279", "plain 181 94669af6926a1662"},
      {"simple.mbox", 1,
       "plain 176 a05de9c92b708725\nhtml -\nattachment multipart/mixed  0 cbf29ce484222325\n"
       "attachment multipart/mixed  0 cbf29ce484222325\n",
       "plain 178 343c139dcb2e1336\nhtml -\n"},
      {"simple.mbox", 2,
       "plain 173 1c8fd663027b1f15\nhtml -\nattachment multipart/mixed  0 cbf29ce484222325\n"
       "attachment multipart/mixed  0 cbf29ce484222325\n",
       "plain 175 3694b004d07a38a6\nhtml -\n"},
      // Two Content-Type fields: GMime takes the last (text/plain: the whole
      // body is the text), Python the first (multipart/alternative).
      {"messages/error_emails/multiple_content_types.eml", 0, "plain 5 cc187aafa4224d8c\nhtml 12 93405ef2a32761bf\n",
       "plain 335 df412502a5811087\nhtml -\n"},
      // A file name whose RFC 2231 charset (ISO-2022-JP) cannot hold its byte
      // 0x8A: Python puts a replacement character, GMime reads windows-1252.
      {"messages/attachment_emails/attachment_with_encoded_name.eml", 0, "Dij\xEF\xBF\xBD" "at", "Dij\xC5\xA0" "at"},
      // An encoded word in the unknown charset "NONE": Python leaves it
      // encoded, the kit decodes its bytes (as UTF-8, else windows-1252).
      {"messages/error_emails/bad_encoded_subject.eml", 0, "subject =?NONE?B?VEVTVA=?=", "subject TEST"},
      // Big5 text with invalid sequences: ICU puts one replacement character
      // for a two-byte sequence, Python one for each byte.
      {"messages/error_emails/content_transfer_encoding_empty.eml", 0, "html 1044 1e158ffbd9f3225d",
       "html 1035 b5053aab2b23d7ea"},
      // A mailbox with neither "@" nor "<" is all display name (the mailbox
      // list parsing of the conversion); Python takes it as an address.
      {"messages/error_emails/content_transfer_encoding_empty.eml", 0, "bcc  <Array>", "bcc Array <>"},
      {"messages/error_emails/content_transfer_encoding_empty.eml", 0, "bcc Array <Array>", "bcc Array <-@->"},
      // "<Undisclosed-Recipient:@mailman.enron.com;>": all of it in angle
      // brackets is one address for the conversion; Python cuts it in two.
      {"messages/error_emails/missing_body.eml", 0, "to  <Undisclosed-Recipient>\nto  <@mailman.enron.com>\n",
       "to  <Undisclosed-Recipient:@mailman.enron.com;>\n"},
      {"messages/error_emails/missing_body.eml", 0,
       "to Undisclosed-Recipient <Undisclosed-Recipient>\nto @mailman.enron.com <@mailman.enron.com>\n",
       "to Undisclosed-Recipient:@mailman.enron.com; <Undisclosed-Recipient:@mailman.enron.com;>\n"},
  };
  return differences;
}

// The oracle's description of message `index` of `file` with the known
// differences put in.
inline std::string WithKnownDifferences(const std::string& file, size_t index, std::string description) {
  for (const CorpusDifference& d : CorpusDifferences()) {
    if (file != d.file || index != d.index) continue;
    const size_t at = description.find(d.oracle);
    if (at != std::string::npos) description.replace(at, std::string(d.oracle).size(), d.ours);
  }
  return description;
}

}  // namespace test_support
