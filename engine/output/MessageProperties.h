#pragma once

// Values the converter writes into the properties of a message and its
// attachments; the tags themselves are named in the library.

#include "pst/messaging/property_tags.h"

namespace TobrinxMIMEEngineCommon {
namespace tags {

const int kCodepageUtf8 = 65001;  // PidTagInternetCodepage of UTF-8 bodies

// PidTagAttachMethod values
const unsigned int kAttachByValue = 1;
const unsigned int kAttachEmbeddedMessage = 5;
// PidTagRenderingPosition of an attachment not shown in the body
const unsigned int kNotRendered = 0xFFFFFFFF;

}  // namespace tags
}  // namespace TobrinxMIMEEngineCommon
