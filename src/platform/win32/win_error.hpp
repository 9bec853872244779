#pragma once
// Texts for the system's error codes, shared by the Windows twins.
#include <windows.h>

#include <string>

namespace velk::platform::win32 {

// What Windows reports for using a folder as a file ("not supported on a directory"); older
// headers lack the name.
inline constexpr DWORD kDirectoryNotSupported = 336;

// "{message} (os error {code})" for a Win32 error code.
std::string error_text(DWORD code);

// The same for a COM result: one that wraps a Win32 code reads as that code; any other shows its
// message and the result as unsigned hexadecimal ("... (os error 0x80004005)").
std::string hresult_text(HRESULT hr);

// The system's own message for a code (or HRESULT), trimmed like the POSIX twin's strerror
// texts: no line breaks, no closing period; empty when the system has none.
std::string system_message(DWORD code);

}  // namespace velk::platform::win32
