#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include "engine/sources/RepairMessage.h"
#include "platform/mime/email.h"
#include "platform/mime/file_bytes.h"
#include "platform/mime/mime_entity.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = boost::filesystem;
using platform::mime::ByteData;
using platform::mime::Email;
using platform::mime::MimeEntity;

const TobrinxMIMEEngineCommon::LocalOffsetFunction kUtc = [](const std::tm&) { return 0L; };

// One line per finding: the bodies' sizes, every related item, attachment
// (name and decoded size) and attached message, depth first.
void Describe(const Email& email, const std::string& indent, std::ostringstream& out) {
  std::string text;
  out << indent << "plain " << (email.GetPlainTextBody(text) ? std::to_string(text.size()) : "-");
  out << " html " << (email.GetHtmlBody(text) ? std::to_string(text.size()) : "-") << "\n";
  for (size_t i = 0; i < email.RelatedItems().size(); ++i) {
    ByteData data;
    email.GetRelatedData(i, data);
    out << indent << "related " << email.RelatedItems()[i].contentType << " "
        << email.RelatedItems()[i].filename << " " << data.size() << "\n";
  }
  for (size_t i = 0; i < email.Attachments().size(); ++i) {
    ByteData data;
    email.GetAttachmentData(i, data);
    out << indent << "attachment " << email.Attachments()[i].contentType << " "
        << email.Attachments()[i].filename << " " << data.size() << "\n";
  }
  for (size_t i = 0; i < email.NumAttachedMessages(); ++i) {
    std::unique_ptr<Email> attached = email.GetAttachedMessage(i);
    out << indent << "message " << (attached ? attached->Subject() : "(unreadable)") << "\n";
    if (attached) Describe(*attached, indent + "  ", out);
  }
}

// Loads, repairs, re-serialises and classifies one message; the description.
std::string RoundTrip(const std::string& bytes) {
  MimeEntity mime;
  mime.LoadMime(bytes);
  TobrinxMIMEEngineCommon::RepairMessage(mime, kUtc);
  Email email;
  EXPECT_TRUE(email.LoadMime(mime.GetMime()));
  std::ostringstream out;
  out << "subject " << email.Subject() << "\n";
  Describe(email, "", out);
  return out.str();
}

// The messages of an mbox file, split at its "From " lines.
std::vector<std::string> MboxMessages(const std::string& bytes) {
  std::vector<std::string> messages;
  std::istringstream in(bytes);
  std::string line, current;
  bool started = false;
  while (std::getline(in, line)) {
    if (line.compare(0, 5, "From ") == 0) {
      if (started) messages.push_back(current);
      current.clear();
      started = true;
      continue;
    }
    current += line + "\n";
  }
  if (started) messages.push_back(current);
  return messages;
}

std::string FileBytes(const std::string& path) {
  std::string bytes;
  EXPECT_TRUE(platform::mime::ReadWholeFile(path, bytes)) << path;
  return bytes;
}

TEST(CorpusRepair, EveryMessageRoundTrips) {
  REQUIRE_SHARED(root, "corpora/mime");
  size_t count = 0;
  for (fs::recursive_directory_iterator it(root), end; it != end; ++it) {
    if (!fs::is_regular_file(it->path())) continue;
    const std::string bytes = FileBytes(it->path().string());
    const std::vector<std::string> messages =
        it->path().extension() == ".mbox" ? MboxMessages(bytes) : std::vector<std::string>{bytes};
    for (const std::string& message : messages) {
      EXPECT_NE("", RoundTrip(message)) << it->path();
      ++count;
    }
  }
  EXPECT_GE(count, 50u);
}

TEST(CorpusRepair, FindsBodiesRelatedItemsAttachmentsAndAttachedMessages) {
  REQUIRE_SHARED(root, "corpora/mime/messages");
  struct Case {
    const char* file;
    const char* described;
  };
  const Case cases[] = {
      {"attachment_emails/attachment_message_rfc822.eml",
       "subject testing\n"
       "plain 24 html -\n"
       "message Another PDF\n"
       "  plain 127 html -\n"
       "  attachment application/pdf broken.pdf 1026\n"},
      {"attachment_emails/attachment_message_rfc822_inline_image.eml",
       "subject test\n"
       "plain - html 91\n"
       "related image/png img.png 370\n"
       "message Another PDF\n"
       "  plain - html -\n"},
      {"attachment_emails/attachment_with_quoted_filename.eml",
       "subject Eelanal\xC3\xBC\xC3\xBCsi p\xC3\xA4ring\n"
       "plain - html -\n"
       "attachment image/jpeg Eelanal\xC3\xBC\xC3\xBCsi p\xC3\xA4ring.jpg 1952\n"},
      {"attachment_emails/attachment_nonascii_filename.eml",
       "subject testing\n"
       "plain 24 html -\n"
       "attachment text/plain ci\xC3\xAB" "le.txt 10\n"},
      {"attachment_emails/attachment_with_encoded_name.eml",
       "subject Fwd: Signed email causes file attachments\n"
       "plain 300 html -\n"
       "attachment application/octet-stream 01 Quien Te Dij\xC5\xA0" "at. Pitbull.mp3 399\n"},
      {"error_emails/content_transfer_encoding_with_semi_colon.eml",
       "subject Attention\n"
       "plain 603 html 6149\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.described, RoundTrip(FileBytes(root + "/" + c.file))) << c.file;
  }
}

TEST(CorpusRepair, RewritesBrokenHeaders) {
  REQUIRE_SHARED(root, "corpora/mime/messages/error_emails");
  struct Case {
    const char* file;
    const char* header;
    const char* value;
  };
  const Case cases[] = {
      {"bad_date_header2.eml", "Date", "Wed, 15 Dec 2010 59:10:00 -0500"},
      {"bad_date_header.eml", "Date", "Sun, 00 Jan 1900 00:00:00 GMT"},  // folded value "<HR>"
      {"empty_group_lists.eml", "Date", "Thu, 03 Dec 2009 10:50:22 -0800"},
      {"weird_to_header.eml", "To", "\"\" < user-example@aol.com>,\"\" < e-s-a-s-2200@app.ar.com>"},
      {"cant_parse_from.eml", "From", "\"Apple\" < News@InsideApple.Apple.com>"},
      {"empty_group_lists.eml", "To", "\"undisclosed recipients: ;\" < >"},
  };
  for (const Case& c : cases) {
    MimeEntity mime;
    ASSERT_TRUE(mime.LoadMime(FileBytes(root + "/" + c.file)));
    TobrinxMIMEEngineCommon::RepairMessage(mime, kUtc);
    std::string value;
    ASSERT_TRUE(mime.GetHeaderField(c.header, value)) << c.file;
    EXPECT_EQ(c.value, value) << c.file;
  }
}

}  // namespace
