#pragma once
// A draft's text as a short fingerprint: what the page sends back as the text its edit was based
// on, so that a save can tell a file whose metadata alone moved from one holding another text.
#include <string>
#include <string_view>

namespace velk::vault {

// The first 32 bytes of the SHA-512 of the text (as drafts are read: LF line ends, no byte-order
// mark), in lower-case hexadecimal.
std::string text_digest(std::string_view text);

}  // namespace velk::vault
