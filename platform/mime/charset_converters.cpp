#include "platform/mime/charset_converters.h"

#include <iconv.h>

#include <map>
#include <memory>
#include <mutex>

#include <unicode/ucnv.h>

namespace platform {
namespace mime {
namespace detail {
namespace {

// A message may name charsets without end; past this many, a charset not yet
// met gets a converter of its own for the call.
const size_t kMaxCharsets = 256;

// One ICU converter; a converter holds state, so one thread at a time.
struct IcuConverter {
  std::mutex use;
  UConverter* converter = nullptr;  // null when ICU does not know the charset
};

std::mutex& CacheLock() {
  static auto* lock = new std::mutex();  // never destroyed, as the caches
  return *lock;
}

UConverter* OpenIcu(const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open(charset.c_str(), &status);
  return U_FAILURE(status) ? nullptr : converter;
}

// The kept converter of a charset; null once the cache is full. Entries are
// never removed, so a pointer stays valid once handed out.
IcuConverter* IcuConverterFor(const std::string& charset) {
  // Never destroyed: the converters live as long as the process, and other
  // threads may still convert while it exits.
  static auto* converters = new std::map<std::string, std::unique_ptr<IcuConverter>>();
  std::lock_guard<std::mutex> lock(CacheLock());
  const auto found = converters->find(charset);
  if (found != converters->end()) return found->second.get();
  if (converters->size() >= kMaxCharsets) return nullptr;
  std::unique_ptr<IcuConverter>& entry = (*converters)[charset];
  entry.reset(new IcuConverter());
  entry->converter = OpenIcu(charset);
  return entry.get();
}

bool Convert(UConverter* converter, const char* bytes, size_t size, std::vector<UChar>& units) {
  units.resize(size * 2 + 16);
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(converter);
  int32_t count = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), bytes,
                                static_cast<int32_t>(size), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    units.resize(static_cast<size_t>(count) + 1);
    status = U_ZERO_ERROR;
    ucnv_reset(converter);
    count = ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), bytes,
                          static_cast<int32_t>(size), &status);
  }
  if (U_FAILURE(status)) return false;
  units.resize(static_cast<size_t>(count));
  return true;
}

}  // namespace

bool ConvertToUtf16(const std::string& charset, const char* bytes, size_t size, std::vector<UChar>& units) {
  if (IcuConverter* entry = IcuConverterFor(charset)) {
    if (!entry->converter) return false;
    std::lock_guard<std::mutex> lock(entry->use);
    return Convert(entry->converter, bytes, size, units);
  }
  UConverter* converter = OpenIcu(charset);
  if (!converter) return false;
  const bool converted = Convert(converter, bytes, size, units);
  ucnv_close(converter);
  return converted;
}

void KeepIconvLoaded(const std::string& charset) {
  static auto* kept = new std::map<std::string, iconv_t>();  // never destroyed, as above
  std::lock_guard<std::mutex> lock(CacheLock());
  if (kept->size() >= kMaxCharsets || kept->count(charset)) return;
  (*kept)[charset] = iconv_open("UTF-8", charset.c_str());  // (iconv_t)-1 when glibc has none
}

}  // namespace detail
}  // namespace mime
}  // namespace platform
