#pragma once
// EntryMeta from one stat record, shared by the POSIX twins that stat a path or an open file.
#include <sys/stat.h>

#include "platform/entries.hpp"

namespace velk::platform::posix {

inline EntryMeta meta_of(const struct stat& st) {
  EntryMeta m;
  m.is_dir = S_ISDIR(st.st_mode);
  m.size = static_cast<std::uint64_t>(st.st_size);
  m.mtime_sec = st.st_mtim.tv_sec;
  m.mtime_nsec = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
  m.stamped = true;
  m.volume = static_cast<std::uint64_t>(st.st_dev);
  m.file_id = static_cast<std::uint64_t>(st.st_ino);
  m.ctime_sec = st.st_ctim.tv_sec;
  m.ctime_nsec = static_cast<std::uint32_t>(st.st_ctim.tv_nsec);
  return m;
}

}  // namespace velk::platform::posix
