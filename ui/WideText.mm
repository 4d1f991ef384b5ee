#import "ui/WideText.h"

static_assert(sizeof(wchar_t) == 4, "wide text is UTF-32");

std::wstring NSStringToWString(NSString* text) {
  if (text == nil || [text length] == 0) return std::wstring();
  NSData* bytes = [text dataUsingEncoding:NSUTF32LittleEndianStringEncoding];
  const size_t count = [bytes length] / 4;
  std::wstring wide(count, L'\0');
  if (count != 0) memcpy(&wide[0], [bytes bytes], count * 4);
  return wide;
}

NSString* WStringToNSString(const std::wstring& text) {
  return [[[NSString alloc] initWithBytes:text.data()
                                   length:text.size() * 4
                                 encoding:NSUTF32LittleEndianStringEncoding] autorelease];
}

std::string NSStringToFileSystemPath(NSString* path) {
  if (path == nil || [path length] == 0) return std::string();
  return std::string([path fileSystemRepresentation]);
}

NSString* FileSystemPathToNSString(const std::string& path) {
  return [[NSFileManager defaultManager] stringWithFileSystemRepresentation:path.c_str()
                                                                      length:path.size()];
}
