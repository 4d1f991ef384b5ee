#include "platform/mime/smime_layers.h"

#include <string>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/objects.h>

#include "platform/mime/gmime_support.h"

namespace platform {
namespace mime {
namespace detail {
namespace {

// A hostile message could nest layers without end; real ones use one or two.
const int kMaxLayers = 8;

bool IsPkcs7Mime(GMimeObject* object) {
  const std::string type = MediaType(object);
  return GMIME_IS_PART(object) &&
         (type == "application/pkcs7-mime" || type == "application/x-pkcs7-mime");
}

// The entity inside an opaque signed-data blob, or null when the blob is not
// signed-data (enveloped, compressed, damaged).
GRef<GMimeObject> SignedDataContent(GMimePart* part) {
  const std::string der = DecodedContent(part);
  BIO* input = BIO_new_mem_buf(der.data(), static_cast<int>(der.size()));
  if (!input) return GRef<GMimeObject>();
  CMS_ContentInfo* cms = d2i_CMS_bio(input, nullptr);
  BIO_free(input);
  if (!cms) return GRef<GMimeObject>();
  GRef<GMimeObject> inner;
  if (OBJ_obj2nid(CMS_get0_type(cms)) == NID_pkcs7_signed) {
    ASN1_OCTET_STRING** content = CMS_get0_content(cms);
    if (content && *content) {
      const std::string bytes(reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)),
                              static_cast<size_t>(ASN1_STRING_length(*content)));
      inner = ParseEntity(bytes);
    }
  }
  CMS_ContentInfo_free(cms);
  return inner;
}

// The content that replaces one layer, or null when `object` is no
// removable layer.
GRef<GMimeObject> Unwrapped(GMimeObject* object) {
  if (GMIME_IS_MULTIPART_SIGNED(object) ||
      (GMIME_IS_MULTIPART(object) && MediaType(object) == "multipart/signed")) {
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    if (g_mime_multipart_get_count(multipart) < 1) return GRef<GMimeObject>();
    return GRef<GMimeObject>::Share(g_mime_multipart_get_part(multipart, 0));
  }
  if (IsPkcs7Mime(object)) return SignedDataContent(GMIME_PART(object));
  return GRef<GMimeObject>();
}

}  // namespace

void RemoveSmimeLayers(GMimeMessage* message) {
  for (int layer = 0; layer < kMaxLayers; ++layer) {
    GMimeObject* body = g_mime_message_get_mime_part(message);
    if (!body) return;
    GRef<GMimeObject> content = Unwrapped(body);
    if (!content) return;
    g_mime_message_set_mime_part(message, content.get());
  }
}

}  // namespace detail
}  // namespace mime
}  // namespace platform
