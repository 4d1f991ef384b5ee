#pragma once

#include <string>

#include "engine/model/IEmailAsset.h"

namespace TobrinxMIMEEngineCommon {

// The common part of every mail item: description, file name and read flag,
// filled by the subclasses, which also provide the content operations.
class EmailAssetBase : public IEmailAsset {
 public:
  EmailAssetBase();
  virtual ~EmailAssetBase();
  EmailAssetBase(const EmailAssetBase&) = delete;
  EmailAssetBase& operator=(const EmailAssetBase&) = delete;

  std::wstring GetDescription() const override;
  std::wstring GetFileName() const override;
  bool IsRead() const override;

 protected:
  std::wstring description_;
  std::wstring fileName_;
  bool read_;
};

}  // namespace TobrinxMIMEEngineCommon
