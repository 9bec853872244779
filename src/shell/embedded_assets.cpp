/*
 * Finds a file by exact path with a linear scan and Brotli-decompresses it into a buffer of its
 * recorded size; a failed decode, a size mismatch or an unknown path yields none.
 */
#include "shell/embedded_assets.hpp"

#include <brotli/decode.h>

namespace velk::shell {

std::optional<std::string> embedded_file(std::string_view path) {
  for (const EmbeddedFile& f : embedded_files()) {
    if (path != f.path) continue;
    std::string out(f.raw_size, '\0');
    size_t out_size = out.size();
    if (BrotliDecoderDecompress(f.size, embedded_blob() + f.offset, &out_size,
                                reinterpret_cast<uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
        out_size != f.raw_size)
      return std::nullopt;
    return out;
  }
  return std::nullopt;
}

}  // namespace velk::shell
