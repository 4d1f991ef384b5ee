#pragma once

#include <ostream>

#include <boost/shared_ptr.hpp>

#include "engine/model/IAsset.h"

namespace pstlib {
class pst;
class message;
}  // namespace pstlib

namespace TobrinxMIMEEngineCommon {

// A mail item: its message in mbox or MIME form, or written into a PST.
class IEmailAsset : public IAsset {
 public:
  virtual bool HasContent() const = 0;  // whether the item holds a message
  virtual bool WriteAsMbox(std::ostream& out) = 0;
  virtual bool WriteMime(std::ostream& out) = 0;
  // Fills a new message of `pst` from the item; false when the item could not
  // be converted. REQUIRES: `pst` stays alive for the call.
  virtual bool WriteToPSTMessage(pstlib::pst* pst,
                                 const boost::shared_ptr<pstlib::message>& message) = 0;

 protected:
  ~IEmailAsset() = default;
};

}  // namespace TobrinxMIMEEngineCommon
