#include "platform/mime/smime_layers.h"

#include <algorithm>
#include <cctype>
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

bool IsSmimeSignatureType(const std::string& type) {
  return type == "application/pkcs7-signature" || type == "application/x-pkcs7-signature";
}

// The signature of a multipart/signed is S/MIME's: as its protocol
// parameter says, or, without one, as its second part is.
bool IsSmimeSigned(GMimeMultipart* multipart) {
  if (const char* protocol = g_mime_object_get_content_type_parameter(GMIME_OBJECT(multipart), "protocol")) {
    std::string type = protocol;
    std::transform(type.begin(), type.end(), type.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return IsSmimeSignatureType(type);
  }
  return g_mime_multipart_get_count(multipart) >= 2 &&
         IsSmimeSignatureType(MediaType(g_mime_multipart_get_part(multipart, 1)));
}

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
      inner = ParseMessage(bytes);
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
    if (g_mime_multipart_get_count(multipart) < 1 || !IsSmimeSigned(multipart)) return GRef<GMimeObject>();
    return GRef<GMimeObject>::Share(g_mime_multipart_get_part(multipart, 0));
  }
  if (IsPkcs7Mime(object)) return SignedDataContent(GMIME_PART(object));
  return GRef<GMimeObject>();
}

}  // namespace

GRef<GMimeObject> WithoutSmimeLayers(const GRef<GMimeObject>& root) {
  GRef<GMimeObject> body = root;
  for (int layer = 0; layer < kMaxLayers && body; ++layer) {
    GRef<GMimeObject> content = Unwrapped(body.get());
    if (!content) break;
    body = content;
  }
  return body;
}

}  // namespace detail
}  // namespace mime
}  // namespace platform
