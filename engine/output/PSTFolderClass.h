#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// PR_CONTAINER_CLASS_W of a PST folder and the FolderType it stands for.

// The FolderType of a container class, matched exactly; Generic for any other.
int FolderTypeOfContainerClass(const std::wstring& containerClass);

// The class a folder created for that FolderType gets: "IPF.Contact",
// "IPF.Appointment", else "IPF.Note".
std::wstring ContainerClassForFolderType(int folderType);

// The class of a message created in a folder of that type: "IPM.Note",
// "IPM.Appointment" or "IPM.Contact"; empty where no message is created.
std::wstring MessageClassForFolderType(int folderType);

}  // namespace TobrinxMIMEEngineCommon
