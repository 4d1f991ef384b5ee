#pragma once

// Part header blocks that run straight into their bodies. Some mailers leave
// out the empty line between a part's last header field and its body; GMime
// then reads the body lines as more (invalid) header text and drops them, so
// the part comes out empty or is lost. Where the header block of a part (a
// sub-part of a multipart) holds a line that is neither a header field
// ("name:" ...) nor a continuation (a line starting with a blank or a tab),
// the block ends before that line: an empty line is put there, so the part's
// body keeps every byte it had. The message's own header block is left as it
// is (GMime passes over a stray line there and reads on).

#include <string>

namespace platform {
namespace mime {
namespace detail {

// True, with the mended bytes in `mended`, when some part header block had
// to be ended early; false, and `mended` untouched, when every one ends as
// written.
bool EndPartHeadersAtTheirBodies(const std::string& bytes, std::string& mended);

}  // namespace detail
}  // namespace mime
}  // namespace platform
