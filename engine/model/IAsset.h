#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// One item of a source folder. Destroyed through its concrete class.
class IAsset {
 public:
  // As a rule three lines beginning "From : ", "Date : " and "Subject : ",
  // separated by "\r\n"; shown and logged while importing.
  virtual std::wstring GetDescription() const = 0;
  // A file-name form of the item's subject (MakeSafeFileName).
  virtual std::wstring GetFileName() const = 0;
  virtual bool IsRead() const = 0;

 protected:
  ~IAsset() = default;
};

}  // namespace TobrinxMIMEEngineCommon
