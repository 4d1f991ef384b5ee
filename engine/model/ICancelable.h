#pragma once

namespace TobrinxMIMEEngineCommon {

// The user's request to stop, polled by the engine after every scanned entry
// and every imported item. Destroyed through its concrete class.
class ICancelable {
 public:
  virtual bool IsCancelled() const = 0;

 protected:
  ~ICancelable() = default;
};

}  // namespace TobrinxMIMEEngineCommon
