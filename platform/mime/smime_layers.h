#pragma once

// Removal of S/MIME layers when a message is loaded (RFC 8551):
//   - multipart/signed gives way to its first part, the signed content;
//   - application/pkcs7-mime holding CMS signed-data (opaque signing) gives
//     way to the entity inside it, read with OpenSSL's CMS functions; the
//     signature is not checked;
//   - enveloped (encrypted) data stays as it is: it cannot be read here.
// Layers are removed where the message body starts, repeatedly, so a signed
// message inside a signed message comes out bare.

#include <gmime/gmime.h>

namespace platform {
namespace mime {
namespace detail {

void RemoveSmimeLayers(GMimeMessage* message);

}  // namespace detail
}  // namespace mime
}  // namespace platform
