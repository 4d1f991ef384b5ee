// Engine text is wide (32-bit characters); AppKit's is NSString. Both ways go
// through the UTF-32LE bytes, one character per four bytes.
#pragma once
#import <Foundation/Foundation.h>
#include <string>

// A nil or empty string gives empty text.
std::wstring NSStringToWString(NSString* text);
// An autoreleased string of the text.
NSString* WStringToNSString(const std::wstring& text);
// The string's file-system bytes (UTF-8 here); empty for nil.
std::string NSStringToFileSystemPath(NSString* path);
// An autoreleased string of UTF-8 file-system bytes.
NSString* FileSystemPathToNSString(const std::string& path);
