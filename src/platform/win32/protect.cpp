// DPAPI for the current user; the setting's key is the optional entropy, so a value copied under
// another key does not turn back. The protected bytes travel as base64.
#include "platform/protect.hpp"

#include <vector>
#include <windows.h>
#include <dpapi.h>
#include <wincrypt.h>

#include "platform/os_error.hpp"

namespace velk::platform {

namespace {
// The first call only measures the text, its terminating NUL counted; the second writes it and
// reports the length without the NUL, so the resize drops that extra character.
std::string to_base64(const BYTE* data, DWORD len) {
  DWORD n = 0;
  CryptBinaryToStringA(data, len, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, nullptr, &n);
  std::string out(n, '\0');
  CryptBinaryToStringA(data, len, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, out.data(), &n);
  out.resize(n);
  return out;
}

// Measures the decoded size first; text that is not base64 fails that call, and the caller reports
// it as not a protected value.
bool from_base64(std::string_view text, std::vector<BYTE>& out) {
  DWORD n = 0;
  if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &n, nullptr,
                            nullptr))
    return false;
  out.resize(n);
  return CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, out.data(), &n,
                              nullptr, nullptr) != 0;
}
}  // namespace

// The purpose bytes become the entropy mixed into the protection, so only the same user giving the
// same purpose gets the value back. With UI forbidden, the call fails rather than prompting. The
// system allocates the output, which is freed once encoded.
std::expected<std::string, std::string> protect_secret(std::string_view, std::string_view purpose,
                                                       std::string_view plain) {
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB entropy{static_cast<DWORD>(purpose.size()), reinterpret_cast<BYTE*>(const_cast<char*>(purpose.data()))};
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  std::string text = to_base64(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return text;
}

// Decodes the text, then reverses the protection with the same entropy; a wrong purpose or another
// user's value gives the system's error text.
std::expected<std::string, std::string> unprotect_secret(std::string_view, std::string_view purpose,
                                                         std::string_view sealed) {
  std::vector<BYTE> bytes;
  if (!from_base64(sealed, bytes)) return std::unexpected(std::string("not a protected value"));
  DATA_BLOB in{static_cast<DWORD>(bytes.size()), bytes.data()};
  DATA_BLOB entropy{static_cast<DWORD>(purpose.size()), reinterpret_cast<BYTE*>(const_cast<char*>(purpose.data()))};
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
    return std::unexpected(os_error_text(static_cast<int>(GetLastError())));
  std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
  // The plaintext is wiped from the system's buffer before that buffer is freed, leaving only the
  // returned copy.
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  return plain;
}

}  // namespace velk::platform
