#include "platform/update_stage.hpp"

#include <utility>

namespace velk::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "velk-update-";

}  // namespace

StagedPackage::StagedPackage(StagedPackage&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)), handle_(std::exchange(other.handle_, -1)) {}

StagedPackage& StagedPackage::operator=(StagedPackage&& other) noexcept {
  if (this != &other) {
    close();
    folder_ = std::move(other.folder_);
    path_ = std::move(other.path_);
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

StagedPackage::~StagedPackage() { close(); }

void StagedPackage::discard() {
  close();
  if (folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(folder_, ec);
  folder_.clear();
  path_.clear();
}

std::string random_folder_tag() {
  unsigned char bytes[16];
  system_random_bytes(bytes, sizeof bytes);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool is_staged_folder_name(std::string_view name) {
  if (!name.starts_with(kPrefix) || name.size() != kPrefix.size() + 32) return false;
  for (char c : name.substr(kPrefix.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::expected<StagedPackage, std::string> StagedPackage::create(const fs::path& updates_dir,
                                                                std::string_view file_name) {
  std::error_code ec;
  fs::create_directories(updates_dir, ec);
  StagedPackage p;
  p.folder_ = updates_dir / (std::string(kPrefix) + random_folder_tag());
  p.path_ = p.folder_ / fs::path(std::u8string(file_name.begin(), file_name.end()));
  if (auto opened = p.open_new(); !opened) return std::unexpected(opened.error());
  return p;
}

void sweep_staged_packages(const fs::path& updates_dir) {
  std::error_code ec;
  for (fs::directory_iterator it(updates_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::u8string name = it->path().filename().u8string();
    if (!is_staged_folder_name(std::string_view(reinterpret_cast<const char*>(name.data()), name.size()))) continue;
    std::error_code e;
    if (!it->is_directory(e) || it->is_symlink(e)) continue;
    bool held = false;
    for (fs::directory_iterator f(it->path(), e), fend; !e && f != fend; f.increment(e))
      held = held || staged_package_in_use(f->path());
    if (!held) fs::remove_all(it->path(), e);
  }
}

}  // namespace velk::platform
