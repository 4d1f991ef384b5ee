// Feeds arbitrary bytes through what every source message goes through:
// the kit's load, the repair, re-serialisation, the parsed message with its
// classification, and every accessor the converter calls.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sources/RepairMessage.h"
#include "platform/mime/email.h"
#include "platform/mime/mime_entity.h"

namespace {

const TobrinxMIMEEngineCommon::LocalOffsetFunction kUtc = [](const std::tm&) { return 0L; };

void TouchEverything(const platform::mime::Email& email, int depth) {
  std::string text;
  email.GetPlainTextBody(text);
  email.GetHtmlBody(text);
  email.Header();
  email.Subject();
  email.FromMailbox();
  email.DateRfc822();
  platform::mime::ByteData data;
  for (size_t i = 0; i < email.RelatedItems().size(); ++i) email.GetRelatedData(i, data);
  for (size_t i = 0; i < email.Attachments().size(); ++i) email.GetAttachmentData(i, data);
  if (depth > 4) return;
  for (size_t i = 0; i < email.NumAttachedMessages(); ++i) {
    std::unique_ptr<platform::mime::Email> attached = email.GetAttachedMessage(i);
    if (attached) TouchEverything(*attached, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  platform::mime::MimeEntity mime;
  mime.LoadMime(bytes);
  TobrinxMIMEEngineCommon::RepairMessage(mime, kUtc);
  platform::mime::Email email;
  email.LoadMime(mime.GetMime());
  TouchEverything(email, 0);
  return 0;
}
