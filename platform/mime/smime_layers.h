#pragma once

// Removal of S/MIME layers when a message is loaded (RFC 8551):
//   - multipart/signed with an S/MIME signature (application/pkcs7-signature
//     or application/x-pkcs7-signature, named by its protocol parameter or
//     by the type of its second part) gives way to its first part, the
//     signed content; other signatures (PGP) stay, and their signature part
//     is an attachment like any other;
//   - application/pkcs7-mime holding CMS signed-data (opaque signing) gives
//     way to the entity inside it, read with OpenSSL's CMS functions; the
//     signature is not checked;
//   - enveloped (encrypted) data stays as it is: it cannot be read here.
// Layers are removed where the message body starts, repeatedly, so a signed
// message inside a signed message comes out bare.

#include <gmime/gmime.h>

#include "platform/mime/gobject_ref.h"

namespace platform {
namespace mime {
namespace detail {

// The message's content without its S/MIME layers: `root` itself when it
// has none. Nothing of the tree is changed.
GRef<GMimeObject> WithoutSmimeLayers(const GRef<GMimeObject>& root);

}  // namespace detail
}  // namespace mime
}  // namespace platform
