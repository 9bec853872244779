#pragma once
// Where a downloaded update package waits for its installer: a new folder with an unguessable
// name under the cache's updates folder, holding the one file. The file is written through one
// handle and read back for its signature check through the handle that then stays open until
// the installer has started (on Windows shared for reading only, so no other process can change,
// rename or delete the file or put something beside it under its name meanwhile).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace velk::platform {

class StagedPackage {
 public:
  // Creates a fresh folder in `updates_dir` (made if missing) and `file_name` in it, exclusively.
  // Refuses an `updates_dir` that is itself a link. The folder is held from the moment it exists:
  // no sweep removes it between its making and the locking of its file.
  static std::expected<StagedPackage, std::string> create(const std::filesystem::path& updates_dir,
                                                          std::string_view file_name);

  StagedPackage() = default;
  StagedPackage(StagedPackage&& other) noexcept;
  StagedPackage& operator=(StagedPackage&& other) noexcept;
  StagedPackage(const StagedPackage&) = delete;
  StagedPackage& operator=(const StagedPackage&) = delete;
  // Closes the file and leaves it where it is (the start-up sweep removes it later).
  ~StagedPackage();

  bool is_open() const { return handle_ != -1; }
  const std::filesystem::path& path() const { return path_; }

  std::expected<void, std::string> append(std::string_view bytes);
  // Ends the writing: from here on the file is held open for reading only.
  std::expected<void, std::string> seal();
  // The whole file, read through the held handle.
  std::expected<std::string, std::string> read_all();
  // Closes the file and removes its folder.
  void discard();

 private:
  // Makes folder_ (which must not exist) and path_ in it, and opens path_ for writing; on failure
  // removes what it made.
  std::expected<void, std::string> open_new();
  void close();

  std::filesystem::path folder_, path_;
  std::intptr_t handle_ = -1;
  // On Windows the folder's own handle, which does not share deletion: it keeps the folder while
  // the file is between handles (see seal). Unused elsewhere.
  std::intptr_t folder_handle_ = -1;
};

// Whether a folder name is one that StagedPackage::create makes.
bool is_staged_folder_name(std::string_view name);

// Removes the staged folders left in `updates_dir` by earlier runs (after an install, or a run
// that ended early), but none whose package a running process still holds or is still making.
// Never enters a link: a link inside a staged folder, or in place of one, is removed as a link.
// Does nothing when `updates_dir` is itself a link. Failures are ignored.
void sweep_staged_packages(const std::filesystem::path& updates_dir);

// Removes a staged folder and what it holds without entering any link in it.
void remove_staged_folder(const std::filesystem::path& folder);

// Why a staging refuses `updates_dir`: it is a link.
std::string linked_updates_text(const std::filesystem::path& updates_dir);

// For tests: while set, a staging calls this at each moment its package is between handles, when
// a sweep by another process would find it unheld if nothing else held it: after making its
// folder and before opening its file, and (on Windows) between the writing and the reading handle.
void set_staging_pause(std::function<void(const std::filesystem::path& folder)> pause);
// The twins' call of the hook above.
void staging_pause(const std::filesystem::path& folder);

// Whether some process holds a staged package open (a download or an installer hand-off still
// running).
bool staged_package_in_use(const std::filesystem::path& package);

// Sixteen bytes from the system's random source, as 32 lowercase hexadecimal digits.
std::string random_folder_tag();
// Fills `bytes` from the system's random source; without one there is nothing safe to fall back
// on, so the process ends.
void system_random_bytes(unsigned char* bytes, std::size_t size);

}  // namespace velk::platform
