/*
 * Holds an item and its weight unchanged from construction on; the import loop adds the weight to
 * the progress and imports the item.
 */
#include "engine/model/AssetQueryResult.h"

namespace TobrinxMIMEEngineCommon {

AssetQueryResult::AssetQueryResult(const boost::shared_ptr<IAsset>& asset, long weight)
    : asset_(asset), weight_(weight) {}

AssetQueryResult::~AssetQueryResult() = default;

boost::shared_ptr<IAsset> AssetQueryResult::GetAsset() const { return asset_; }

long AssetQueryResult::GetWeight() const { return weight_; }

}  // namespace TobrinxMIMEEngineCommon
