#pragma once
// Texts for the system's error codes, shared by the Windows twins.
#include <windows.h>

#include <string>
#include <system_error>

namespace velk::platform::win32 {

// What Windows reports for using a folder as a file ("not supported on a directory"); older
// headers lack the name.
inline constexpr DWORD kDirectoryNotSupported = 336;

// A Win32 error code, and the calling thread's last one, as the error codes the twins return.
inline std::error_code code_of(DWORD e) { return {static_cast<int>(e), std::system_category()}; }
inline std::error_code last_code() { return code_of(GetLastError()); }

// "{message} (os error {code})" for a Win32 error code.
std::string error_text(DWORD code);

// The same for a COM result: one that wraps a Win32 code reads as that code; any other shows its
// message and the result as unsigned hexadecimal ("... (os error 0x80004005)").
std::string hresult_text(HRESULT hr);

// The system's own message for a code (or HRESULT), trimmed like the POSIX twin's strerror
// texts: no line breaks, no closing period; empty when the system has none.
std::string system_message(DWORD code);

}  // namespace velk::platform::win32
