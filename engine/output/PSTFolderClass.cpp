/*
 * Translates between the class strings stored in a PST and the engine's folder types. The
 * directions are not inverse: a Journal folder is recognised when read, but a folder created for
 * Journal gets "IPF.Note" and reads back as Mail.
 */
#include "engine/output/PSTFolderClass.h"

#include "engine/model/FolderType.h"

namespace TobrinxMIMEEngineCommon {
namespace {

struct ContainerClass {
  const wchar_t* name;
  int folderType;
};

const ContainerClass kContainerClasses[] = {
    {L"IPF.Note", FolderType::Mail},
    {L"IPF.Appointment", FolderType::Calendar},
    {L"IPF.Contact", FolderType::Contacts},
    {L"IPF.Journal", FolderType::Journal},
    {L"IPF.StickyNote", FolderType::StickyNotes},
    {L"IPF.Task", FolderType::Tasks},
};

}  // namespace

// The comparison is case-sensitive and takes no prefixes: "IPF.Note.Sub" gives Generic, not Mail.
int FolderTypeOfContainerClass(const std::wstring& containerClass) {
  for (const ContainerClass& known : kContainerClasses)
    if (containerClass == known.name) return known.folderType;
  return FolderType::Generic;
}

std::wstring ContainerClassForFolderType(int folderType) {
  switch (folderType) {
    case FolderType::Contacts:
      return L"IPF.Contact";
    case FolderType::Calendar:
      return L"IPF.Appointment";
    default:
      return L"IPF.Note";
  }
}

// Unlike the container class there is no mail fallback: Generic gives an empty string.
std::wstring MessageClassForFolderType(int folderType) {
  switch (folderType) {
    case FolderType::Mail:
      return L"IPM.Note";
    case FolderType::Calendar:
      return L"IPM.Appointment";
    case FolderType::Contacts:
      return L"IPM.Contact";
    default:
      return std::wstring();
  }
}

}  // namespace TobrinxMIMEEngineCommon
