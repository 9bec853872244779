#pragma once
// The error for a name that holds neither a regular file nor a folder: a FIFO, a device, a
// socket. Such an entry is refused before a byte of it is read or written: reading a FIFO waits
// for a writer, writing one waits for a reader, and a device may never come to an end.
#include <system_error>

namespace velk::platform {

std::error_code not_regular_file_error();

}  // namespace velk::platform
