/*
 * Serves three stored values; until a subclass sets them, both texts are empty and the item counts
 * as unread.
 */
#include "engine/model/EmailAssetBase.h"

namespace TobrinxMIMEEngineCommon {

EmailAssetBase::EmailAssetBase() : read_(false) {}

EmailAssetBase::~EmailAssetBase() = default;

std::wstring EmailAssetBase::GetDescription() const { return description_; }

std::wstring EmailAssetBase::GetFileName() const { return fileName_; }

bool EmailAssetBase::IsRead() const { return read_; }

}  // namespace TobrinxMIMEEngineCommon
