// How a chosen source folder becomes a store: its layout, the store class
// for it, and the path rules the loading and the tree use. Plain C++, so that
// Boost.Filesystem stays out of the Objective-C++ files (its headers use the
// word `id`).
#pragma once
#include <string>
#include <boost/shared_ptr.hpp>

#include "engine/model/IAssetStore.h"
#include "engine/sources/SourceLayout.h"

// AppleMailV2Folder when an entry "V2" exists directly inside the folder,
// otherwise DetectSourceLayout's answer. A status error other than a missing
// entry passes out as boost::filesystem::filesystem_error.
TobrinxMIMEEngineCommon::SourceLayout ProbeSourceLayout(const std::string& path);
// The store for the layout, named "Apple Mail Database": the newer-layout
// store for 2 and 3, the exported-mailbox store for 0, else the older-layout one.
boost::shared_ptr<TobrinxMIMEEngineCommon::IAssetStore> MakeSourceStore(
    TobrinxMIMEEngineCommon::SourceLayout layout, const std::string& path);
// Whether two UTF-8 paths are the same, compared element by element.
bool SameSourcePath(const std::string& left, const std::string& right);
// The last element of the path without its extension ("…/Mail" and "…/Mail/" give "Mail").
std::wstring PathStem(const std::string& path);
