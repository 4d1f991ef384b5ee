#pragma once

#include <boost/shared_ptr.hpp>

namespace pstlib {
class message;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

// Adds an embedded-message attachment (method 5) to `parent` and returns the
// new attached message: a message node of NID type 4 inside the attachment's
// subnode, starting with the template's empty recipient table, its class
// "IPM.Note", its times now, no flags, a random search key and size 0. The
// pair is appended to the parent's attached messages, whose save writes the
// final PidTagAttachDataObject and PidTagAttachSize. The attached message is
// saved once; its caller fills it and saves it again.
boost::shared_ptr<pstlib::message> CreateAttachedMessage(pstlib::message& parent);

}  // namespace TobrinxMIMEEngineCommon
