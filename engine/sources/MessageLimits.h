#pragma once

namespace TobrinxMIMEEngineCommon {

// A source message longer than this (100 MiB) is not read: an .emlx file that
// announces more, or an mbox message that runs longer, is skipped and counted
// as failed.
const unsigned long long kMaxMessageBytes = 104857600ULL;

}  // namespace TobrinxMIMEEngineCommon
