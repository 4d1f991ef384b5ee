#pragma once

// A store the benchmarks fill by hand: it loads nothing itself and accepts
// every folder type.

#include <boost/shared_ptr.hpp>

#include "engine/model/AssetStoreBase.h"

namespace bench_support {

class BenchStore final : public TobrinxMIMEEngineCommon::AssetStoreBase {
 public:
  BenchStore() : AssetStoreBase("/bench/Library/Mail", L"Apple Mail Database", 0) {}
  int Load(const boost::shared_ptr<TobrinxMIMEEngineCommon::IProgressPresenter>&,
           const boost::shared_ptr<TobrinxMIMEEngineCommon::ICancelable>&,
           const boost::shared_ptr<TobrinxMIMEEngineCommon::ILogger>&, bool, bool) override {
    return 0;
  }
  bool SupportsFolderType(int) const override { return true; }
};

}  // namespace bench_support
