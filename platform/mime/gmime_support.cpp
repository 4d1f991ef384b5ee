#include "platform/mime/gmime_support.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "platform/mime/charset_converters.h"
#include "platform/mime/multipart_framing.h"

#if defined(__SANITIZE_ADDRESS__)
#define KIT_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIT_LEAK_CHECKER 1
#endif
#endif
#ifdef KIT_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
#endif

namespace platform {
namespace mime {
namespace detail {
namespace {

GMimeParserOptions* g_options = nullptr;

// GMime drops the entry that a registration replaces without freeing it: a
// loss of a few bytes of what g_mime_init made, once, that the leak checker
// is not to count.
void StartGMime() {
#ifdef KIT_LEAK_CHECKER
  __lsan::ScopedDisabler once;
#endif
  g_mime_init();
  for (const char* subtype : {"rfc822", "global", "news"})
    g_mime_object_register_type("message", subtype, GMIME_TYPE_PART);
}

void StartLibrary() {
  StartGMime();
  g_options = g_mime_parser_options_new();
  g_mime_parser_options_set_address_compliance_mode(g_options, GMIME_RFC_COMPLIANCE_LOOSE);
  g_mime_parser_options_set_parameter_compliance_mode(g_options, GMIME_RFC_COMPLIANCE_LOOSE);
  g_mime_parser_options_set_rfc2047_compliance_mode(g_options, GMIME_RFC_COMPLIANCE_LOOSE);
  g_mime_parser_options_set_allow_addresses_without_domain(g_options, TRUE);
  static const char* fallback[] = {"UTF-8", "windows-1252", nullptr};
  g_mime_parser_options_set_fallback_charsets(g_options, fallback);
  for (const char** charset = fallback; *charset; ++charset) KeepIconvLoaded(*charset);
}

GRef<GMimeParser> ParserOver(const std::string& bytes) {
  GRef<GMimeStream> stream = GRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_buffer(
      bytes.data(), bytes.size()));
  GRef<GMimeParser> parser = GRef<GMimeParser>::Adopt(g_mime_parser_new_with_stream(stream.get()));
  g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
  return parser;
}

GRef<GMimeObject> TryParse(const std::string& bytes) {
  GRef<GMimeParser> parser = ParserOver(bytes);
  return GRef<GMimeObject>::Adopt(g_mime_parser_construct_part(parser.get(), g_options));
}

bool IsBase64Digit(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// This runs over every byte of every base64 attachment: sixteen bytes are
// counted at a time (the compiler's vector types), the rest one by one.
std::size_t CountBase64Digits(const char* text, std::size_t length) {
  typedef unsigned char Lanes __attribute__((vector_size(16)));
  const std::size_t kLanes = sizeof(Lanes);
  std::size_t digits = 0;
  std::size_t i = 0;
  while (length - i >= kLanes) {
    // Each lane counts to at most 255 before the sums are taken.
    Lanes counts = {};
    for (std::size_t round = 0; round < 255 && length - i >= kLanes; ++round, i += kLanes) {
      Lanes c;
      std::memcpy(&c, text + i, kLanes);
      const Lanes digit = ((c - 'A') < 26) | ((c - 'a') < 26) | ((c - '0') < 10) | (c == '+') | (c == '/');
      counts += digit & 1;
    }
    for (std::size_t lane = 0; lane < kLanes; ++lane) digits += counts[lane];
  }
  for (; i < length; ++i) digits += IsBase64Digit(static_cast<unsigned char>(text[i]));
  return digits;
}

// The bytes of the incomplete last quantum of base64 text without padding
// (some mailers leave it out, and a message cut short ends so): "SGk" is
// "Hi". Nothing when the text holds a "=" or ends on a whole quantum.
// The text is read a piece at a time, keeping only its last digits.
std::string UnpaddedTail(GMimeStream* encoded) {
  g_mime_stream_reset(encoded);
  char buffer[16384];
  std::size_t digits = 0;
  std::string last;  // the last (up to 3) digits read
  ssize_t got;
  while ((got = g_mime_stream_read(encoded, buffer, sizeof buffer)) > 0) {
    const std::size_t length = static_cast<std::size_t>(got);
    if (std::memchr(buffer, '=', length)) return std::string();
    digits += CountBase64Digits(buffer, length);
    std::string tail;  // this piece's last digits, up to 3
    for (std::size_t i = length; i-- > 0 && tail.size() < 3;)
      if (IsBase64Digit(static_cast<unsigned char>(buffer[i]))) tail.insert(tail.begin(), buffer[i]);
    last += tail;
    if (last.size() > 3) last.erase(0, last.size() - 3);
  }
  const std::size_t left = digits % 4;
  if (left < 2) return std::string();
  std::string quantum = last.substr(last.size() - left);
  quantum.append(4 - left, '=');
  guchar bytes[3];
  gint state = 0;
  guint save = 0;
  const gsize length = g_base64_decode_step(quantum.data(), quantum.size(), bytes, &state, &save);
  return std::string(reinterpret_cast<const char*>(bytes), length);
}

}  // namespace

void RefObject(void* object) { g_object_ref(object); }
void UnrefObject(void* object) { g_object_unref(object); }

void EnsureLibrary() {
  static std::once_flag once;
  std::call_once(once, StartLibrary);
}

GMimeParserOptions* ParserOptions() {
  EnsureLibrary();
  return g_options;
}

GRef<GMimeObject> ParseMessage(const std::string& bytes) {
  EnsureLibrary();
  // A message saved from an mbox may still begin with its "From " line.
  std::string unprefixed;
  const bool prefixed = bytes.compare(0, 5, "From ") == 0;
  if (prefixed) {
    const size_t lf = bytes.find('\n');
    unprefixed = lf == std::string::npos ? std::string() : bytes.substr(lf + 1);
  }
  const std::string& text = prefixed ? unprefixed : bytes;
  std::string mended;
  const std::string& input = MendMultipartFraming(text, mended) ? mended : text;
  GRef<GMimeObject> message = TryParse(input);
  if (!message) message = TryParse("\r\n" + input);
  return message;
}

template <typename Bytes>
void DecodeContent(GMimePart* part, Bytes& out) {
  out.clear();
  GMimeDataWrapper* content = part ? g_mime_part_get_content(part) : nullptr;
  if (!content) return;
  GMimeStream* encoded = g_mime_data_wrapper_get_stream(content);
  // Sized for the decoded bytes at once (never more than the encoded ones),
  // so that the buffer is not grown and copied over and over.
  const gint64 encodedLength = encoded ? g_mime_stream_length(encoded) : -1;
  GByteArray* array = g_byte_array_sized_new(encodedLength > 0 ? static_cast<guint>(encodedLength) : 0);
  GRef<GMimeStream> stream = GRef<GMimeStream>::Adopt(g_mime_stream_mem_new_with_byte_array(array));
  g_mime_data_wrapper_write_to_stream(content, stream.get());
  out.assign(array->data, array->data + array->len);
  if (g_mime_data_wrapper_get_encoding(content) == GMIME_CONTENT_ENCODING_BASE64) {
    const std::string tail = UnpaddedTail(encoded);
    out.insert(out.end(), tail.begin(), tail.end());
  }
}

template void DecodeContent(GMimePart*, std::string&);
template void DecodeContent(GMimePart*, std::vector<unsigned char>&);

std::string DecodedContent(GMimePart* part) {
  std::string decoded;
  DecodeContent(part, decoded);
  return decoded;
}

void AppendStreamBytes(GMimeStream* stream, std::string& out) {
  g_mime_stream_reset(stream);
  char buffer[8192];
  ssize_t got;
  while ((got = g_mime_stream_read(stream, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(got));
}

std::string MediaType(GMimeObject* object) {
  GMimeContentType* type = object ? g_mime_object_get_content_type(object) : nullptr;
  if (!type) return "text/plain";
  const char* media = g_mime_content_type_get_media_type(type);
  const char* sub = g_mime_content_type_get_media_subtype(type);
  std::string result = std::string(media ? media : "text") + "/" + (sub ? sub : "plain");
  std::transform(result.begin(), result.end(), result.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return result;
}

}  // namespace detail
}  // namespace mime
}  // namespace platform
