#pragma once

// What GMime misreads in the framing of multiparts, mended in the bytes
// before they are parsed:
//   - part header blocks that run straight into their bodies. Some mailers
//     leave out the empty line between a part's last header field and its
//     body; GMime then reads the body lines as more (invalid) header text and
//     drops them, so the part comes out empty or is lost. Where the header
//     block of a part (a sub-part of a multipart) holds a line that is
//     neither a header field ("name:" ...) nor a continuation (a line
//     starting with a blank or a tab), the block ends before that line: an
//     empty line is put there, so the part's body keeps every byte it had.
//     The message's own header block is left as it is (GMime passes over a
//     stray line there and reads on);
//   - the line end before a boundary line, which belongs to the boundary.
//     GMime takes it to be of the kind that ends the boundary line itself:
//     two bytes before a boundary line that ends in CR LF, one before any
//     other. Where the two differ (mixed line ends; the end boundary that
//     closes the bytes of an attached message, with no line end after it),
//     GMime cuts the content's last byte or leaves a CR on it. A CR is put
//     in so that both are CR LF.

#include <string>

namespace platform {
namespace mime {
namespace detail {

// True, with the mended bytes in `mended`, when something had to be mended;
// false, and `mended` untouched, when GMime reads the framing as written.
bool MendMultipartFraming(const std::string& bytes, std::string& mended);

}  // namespace detail
}  // namespace mime
}  // namespace platform
