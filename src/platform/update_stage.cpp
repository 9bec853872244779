/*
 * Holds the staging steps shared by every system: moving and discarding a StagedPackage, naming
 * its folder, creating it through open_new, the link refusal text and the test pause hook. A
 * folder name is the prefix plus 32 lowercase hex digits from 16 random bytes, which is exactly
 * what is_staged_folder_name accepts.
 */
#include "platform/update_stage.hpp"

#include <fmt/format.h>

#include <utility>

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "velk-update-";
constexpr const char* kLinkedUpdates = "更新文件夹是一个链接，不用它：{}";

// A function-local static, so the hook exists before its first use; it is set and read without a
// lock.
std::function<void(const fs::path&)>& pause_hook() {
  static std::function<void(const fs::path&)> hook;
  return hook;
}

}  // namespace

// The moved-from package is left with -1 handles, so its destructor closes nothing.
StagedPackage::StagedPackage(StagedPackage&& other) noexcept
    : folder_(std::move(other.folder_)),
      path_(std::move(other.path_)),
      handle_(std::exchange(other.handle_, -1)),
      folder_handle_(std::exchange(other.folder_handle_, -1)) {}

StagedPackage& StagedPackage::operator=(StagedPackage&& other) noexcept {
  if (this != &other) {
    // Releases this package's own handles before taking the other's; its folder stays on disk, as
    // with the destructor.
    close();
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
    folder_handle_ = std::exchange(other.folder_handle_, -1);
  }
  return *this;
}

StagedPackage::~StagedPackage() { close(); }

void StagedPackage::discard() {
  close();
  // A default or moved-from package has no folder and nothing to remove.
  if (folder_.empty()) return;
  remove_staged_folder(folder_);
  folder_.clear();
  path_.clear();
}

std::string random_folder_tag() {
  unsigned char bytes[16];
  system_random_bytes(bytes, sizeof bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High nibble first: the byte 0x3c becomes "3c".
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool is_staged_folder_name(std::string_view name) {
  // "velk-update-" is 12 characters, so a valid name is exactly 44.
  if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 32) return false;
  for (char c : name.substr(kPrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::expected<StagedPackage, std::string> StagedPackage::create(const fs::path& updates_dir,
                                                                std::string_view file_name) {
  std::error_code ec;
  // The error is not checked here; a folder that cannot be made makes open_new fail.
  fs::create_directories(updates_dir, ec);
  StagedPackage p;
  p.folder_ = updates_dir / (std::string(kPrefix) + random_folder_tag());
  // The file name's bytes are taken as UTF-8.
  p.path_ = p.folder_ / fs::path(std::u8string(file_name.begin(), file_name.end()));
  if (auto opened = p.open_new(); !opened) return std::unexpected(opened.error());
  return p;
}

std::string linked_updates_text(const fs::path& updates_dir) {
  auto u8 = updates_dir.u8string();
  return fmt::format(kLinkedUpdates, std::string_view(reinterpret_cast<const char*>(u8.data()), u8.size()));
}

void set_staging_pause(std::function<void(const fs::path&)> pause) { pause_hook() = std::move(pause); }

// Does nothing while no hook is set.
void staging_pause(const fs::path& folder) {
  if (pause_hook()) pause_hook()(folder);
}

}  // namespace velk::platform
