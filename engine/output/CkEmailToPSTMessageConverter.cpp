#include "engine/output/CkEmailToPSTMessageConverter.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/output/AddAttachment.h"
#include "engine/output/AttachedMessage.h"
#include "engine/output/ConvertHtmlToRtf.h"
#include "engine/output/KitText.h"
#include "engine/output/MessageProperties.h"
#include "engine/output/PackRtfCompressed.h"
#include "platform/mime/email.h"
#include "pst/messaging/message.h"

namespace TobrinxMIMEEngineCommon {

int CkEmailToPSTMessageConverter::Convert(const platform::mime::Email* email,
                                          const boost::shared_ptr<pstlib::message>& message) {
  return ConvertAtDepth(email, message, 0);
}

int CkEmailToPSTMessageConverter::ConvertAtDepth(const platform::mime::Email* email,
                                                 const boost::shared_ptr<pstlib::message>& message, int depth) {
  if (!email) return -1;
  ConvertHeaders(email, message);
  ConvertBodies(*email, *message);
  ConvertRelatedItems(*email, *message);
  ConvertAttachments(*email, *message);
  ConvertAttachedMessages(*email, *message, depth);
  return 0;
}

void CkEmailToPSTMessageConverter::ConvertBodies(const platform::mime::Email& email, pstlib::message& message) {
  std::string plain;
  if (email.GetPlainTextBody(plain)) {
    const std::wstring body = KitTextToWide(plain);
    message.set_prop(pstlib::tag_body, &body);
  }

  std::string html;
  if (email.GetHtmlBody(html)) {
    message.set_prop(pstlib::tag_body_html, &html);
    const int codepage = tags::kCodepageUtf8;
    message.set_prop(pstlib::tag_internet_codepage, &codepage);
    const std::vector<unsigned char> rtf = PackRtfCompressed(ConvertHtmlToRtf(KitTextToWide(html)));
    message.set_prop(pstlib::tag_rtf_compressed, &rtf);
    const unsigned char inSync = 1;
    message.set_prop(pstlib::tag_rtf_in_sync, &inSync);
  }
}

void CkEmailToPSTMessageConverter::ConvertRelatedItems(const platform::mime::Email& email, pstlib::message& message) {
  const std::vector<platform::mime::BodyItem>& items = email.RelatedItems();
  for (size_t i = 0; i < items.size(); ++i) {
    platform::mime::ByteData data;
    if (!email.GetRelatedData(i, data) || data.empty()) continue;
    const std::wstring fileName = KitTextToWide(items[i].filename);
    AddAttachment(&message, fileName, KitTextToWide(items[i].contentLocation), KitTextToWide(items[i].contentId),
                  fileName, fileName, KitTextToWide(items[i].contentType), data, std::wstring());
  }
}

void CkEmailToPSTMessageConverter::ConvertAttachments(const platform::mime::Email& email, pstlib::message& message) {
  const std::vector<platform::mime::BodyItem>& items = email.Attachments();
  for (size_t i = 0; i < items.size(); ++i) {
    // An attachment without data still gets its attachment object.
    platform::mime::ByteData data;
    email.GetAttachmentData(i, data);
    const std::wstring fileName = KitTextToWide(items[i].filename);
    AddAttachment(&message, fileName, std::wstring(), KitTextToWide(items[i].contentId), fileName, fileName,
                  KitTextToWide(items[i].contentType), data, std::wstring());
  }
}

void CkEmailToPSTMessageConverter::ConvertAttachedMessages(const platform::mime::Email& email,
                                                           pstlib::message& message, int depth) {
  for (size_t i = 0; i < email.NumAttachedMessages(); ++i) {
    const std::unique_ptr<platform::mime::Email> inner = email.GetAttachedMessage(i);
    if (depth >= kMaxAttachedMessageDepth) {
      if (!inner) continue;
      const std::string mime = inner->GetMimeBinary();
      const std::wstring fileName = L"message.eml";
      AddAttachment(&message, fileName, std::wstring(), std::wstring(), fileName, fileName, L"message/rfc822",
                    std::vector<unsigned char>(mime.begin(), mime.end()), L".eml");
      continue;
    }
    const boost::shared_ptr<pstlib::message> attached = CreateAttachedMessage(message);
    // A part the kit cannot read keeps only the attached message's own
    // starting properties.
    ConvertAtDepth(inner.get(), attached, depth + 1);
    attached->save();
  }
}

}  // namespace TobrinxMIMEEngineCommon
