#pragma once

#include <string>

namespace TobrinxMIMEEngineCommon {

// Copies the template file `from` to the new file `to`, which must not exist,
// on whatever file system `to` lies (another disk, a memory file system, a
// USB drive). The bytes go to a hidden temporary file beside `to` first, which
// is then given the name `to` without replacing anything, so that no
// half-copied file ever carries an output's name. The copy takes the
// template's permission bits, plus write access for its owner (a template
// installed read-only still gives a writable output).
// Any failure, `to` existing included, throws
// boost::filesystem::filesystem_error "boost::filesystem::copy" with the
// system's error and both paths; the temporary file is then gone.
void CopyTemplateFile(const std::string& from, const std::string& to);

// Test hooks, process-wide; all 0 means none.
struct TemplateCopyFaults {
  int fastCopyError = 0;               // the in-kernel copy fails with this errno
  int writeError = 0;                  // plain writing fails with this errno ...
  unsigned long long writeErrorAt = 0; // ... once this many bytes are written
};
void SetTemplateCopyFaults(const TemplateCopyFaults& faults);

}  // namespace TobrinxMIMEEngineCommon
