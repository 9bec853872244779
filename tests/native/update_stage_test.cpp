// Staging of a downloaded update package: a fresh folder per download, the file held from its
// check until the installer starts, and the start-up sweep of what earlier runs left.
#include "platform/update_stage.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#include <winioctl.h>
#else
#include <sys/file.h>
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using velk::platform::StagedPackage;

std::string read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder of three files, as the user's own that a link may point at.
fs::path users_folder(const fs::path& where) {
  fs::create_directories(where);
  for (const char* name : {"a.md", "b.md", "c.png"}) std::ofstream(where / name) << name;
  return where;
}

// How many entries a folder holds; none when it is gone.
std::size_t entries_in(const fs::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) ++n;
  return n;
}

#ifdef _WIN32
bool is_reparse_point(const fs::path& p) {
  DWORD a = GetFileAttributesW(p.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A junction, which Windows lets any user make.
bool make_junction(const fs::path& link, const fs::path& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  HANDLE h = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  bool made = false;
  if (h != INVALID_HANDLE_VALUE) {
    const std::wstring sub = L"\\??\\" + fs::absolute(target).wstring(), print = fs::absolute(target).wstring();
    const std::size_t sub_bytes = sub.size() * 2, print_bytes = print.size() * 2;
    std::vector<unsigned char> buf(8 + 8 + sub_bytes + 2 + print_bytes + 2);
    auto put16 = [&](std::size_t at, std::size_t v) {
      buf[at] = static_cast<unsigned char>(v);
      buf[at + 1] = static_cast<unsigned char>(v >> 8);
    };
    const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
    std::memcpy(buf.data(), &tag, 4);
    put16(4, buf.size() - 8);  // the data after the tag and these two fields
    put16(8, 0);               // substitute name: offset, length
    put16(10, sub_bytes);
    put16(12, sub_bytes + 2);  // print name: offset, length
    put16(14, print_bytes);
    std::memcpy(buf.data() + 16, sub.c_str(), sub_bytes);
    std::memcpy(buf.data() + 16 + sub_bytes + 2, print.c_str(), print_bytes);
    DWORD out = 0;
    made = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0, &out,
                           nullptr);
    CloseHandle(h);
  }
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

// Wine makes no reparse points (setting one is "not supported"; making a symbolic link reports
// success and makes nothing), but shows a Unix link to a folder as a directory reparse point: so
// under wine the link is made by the Linux system call itself, on the Unix names wine gives.
bool make_unix_link_under_wine(const fs::path& link, const fs::path& target) {
#if defined(__x86_64__)
  using UnixName = char*(CDECL*)(const WCHAR*);
  auto unix_name = reinterpret_cast<UnixName>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!unix_name) return false;
  char* t = unix_name(fs::absolute(target).c_str());
  char* parent = unix_name(fs::absolute(link).parent_path().c_str());
  if (!t || !parent) return false;
  const std::string l = std::string(parent) + "/" + velk::test::utf8(link.filename());
  long ret = 88;  // symlink(target, link)
  asm volatile("syscall" : "+a"(ret) : "D"(t), "S"(l.c_str()) : "rcx", "r11", "memory");
  return ret == 0;
#else
  return false;
#endif
}
#endif

// A link named `link` to the folder `target`: a junction on Windows, a symbolic link elsewhere.
void make_folder_link(const fs::path& link, const fs::path& target) {
#ifdef _WIN32
  ASSERT_TRUE(make_junction(link, target) || (velk::test::under_wine() && make_unix_link_under_wine(link, target)))
      << GetLastError();
  ASSERT_TRUE(is_reparse_point(link));
  ASSERT_FALSE(fs::is_symlink(link));  // what the standard library's removal relies on
#else
  fs::create_directory_symlink(target, link);
#endif
  ASSERT_TRUE(fs::exists(link / "a.md"));
}

StagedPackage staged(const fs::path& updates, std::string_view bytes) {
  auto p = StagedPackage::create(updates, "velk_0.2.0_x64-setup.exe");
  EXPECT_TRUE(p) << (p ? "" : p.error());
  if (!p) return {};
  EXPECT_TRUE(p->append(bytes));
  EXPECT_TRUE(p->seal());
  return std::move(*p);
}

TEST(UpdateStage, EachDownloadGetsAFreshFolderWithAnUnguessableName) {
  velk::test::TempDir dir;
  const fs::path updates = dir / "cache/updates";  // made when missing
  auto a = StagedPackage::create(updates, "velk.msi");
  auto b = StagedPackage::create(updates, "velk.msi");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path().parent_path(), b->path().parent_path());
  for (const StagedPackage* p : {&*a, &*b}) {
    EXPECT_EQ(p->path().filename(), "velk.msi");
    EXPECT_EQ(p->path().parent_path().parent_path(), updates);
    EXPECT_TRUE(velk::platform::is_staged_folder_name(velk::test::utf8(p->path().parent_path().filename())));
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(stat(p->path().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat(p->path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
  }
  for (const char* name :
       {"velk-update-", "velk-update-0123456789abcdef0123456789abcdeF", "updates",
        "velk-update-0123456789abcdef0123456789abcde", "velk-update-0123456789abcdef0123456789abcdef0"})
    EXPECT_FALSE(velk::platform::is_staged_folder_name(name)) << name;
  EXPECT_TRUE(velk::platform::is_staged_folder_name("velk-update-0123456789abcdef0123456789abcdef"));
}

// What the signature check reads is the held file itself, whatever happens at its path meanwhile.
TEST(UpdateStage, TheCheckedFileIsTheHeldOne) {
  velk::test::TempDir dir;
  StagedPackage p = staged(dir / "updates", "genuine package");
  ASSERT_TRUE(p.is_open());
  const fs::path path = p.path();
  const fs::path swap = path.parent_path() / "swap";
  { std::ofstream(swap, std::ios::binary) << "planted package"; }
  std::error_code ec;
  fs::rename(swap, path, ec);
#ifdef _WIN32
  // Shared for reading only: no other handle may replace, delete or write the file.
  EXPECT_TRUE(ec) << "the held package was replaced";
  EXPECT_FALSE(fs::remove(path, ec));
  HANDLE w = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(w, INVALID_HANDLE_VALUE) << "the held package opened for writing";
  if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
  EXPECT_EQ(read_whole(path), "genuine package");  // an installer may still read it
#else
  // Nothing stops this here, but the held descriptor still reads the original.
  ASSERT_FALSE(ec);
  EXPECT_EQ(read_whole(path), "planted package");
#endif
  auto bytes = p.read_all();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, "genuine package");
}

TEST(UpdateStage, StartUpSweepRemovesLeftFoldersButNotAHeldOne) {
  velk::test::TempDir dir;
  const fs::path updates = dir / "updates";
  StagedPackage held = staged(updates, "downloading");
  fs::path left;
  {
    StagedPackage earlier = staged(updates, "installed");
    left = earlier.path();
  }  // closed: as an earlier run leaves it after handing it to the installer
  fs::create_directories(updates / "not-ours");
  { std::ofstream(updates / "velk_0.1.0.msi") << "x"; }  // an older release's plain file

  EXPECT_TRUE(velk::platform::staged_package_in_use(held.path()));
  EXPECT_FALSE(velk::platform::staged_package_in_use(left));
  velk::platform::sweep_staged_packages(updates);
  EXPECT_FALSE(fs::exists(left.parent_path()));
  EXPECT_TRUE(fs::exists(held.path()));
  EXPECT_TRUE(fs::exists(updates / "not-ours"));
  EXPECT_TRUE(fs::exists(updates / "velk_0.1.0.msi"));

  held.discard();
  EXPECT_FALSE(held.is_open());
  EXPECT_FALSE(fs::exists(held.path()));
  velk::platform::sweep_staged_packages(updates);
  EXPECT_EQ(std::distance(fs::directory_iterator(updates), fs::directory_iterator()), 2);
}

// A link in a staged folder's place, or inside a left staged folder, is removed as a link: what it
// points at is the user's.
TEST(UpdateStage, SweepNeverEntersALink) {
  velk::test::TempDir dir;
  const fs::path updates = dir / "updates";
  const fs::path mine = users_folder(dir / "documents"), more = users_folder(dir / "pictures");
  fs::create_directories(updates);
  const fs::path in_place = updates / "velk-update-0123456789abcdef0123456789abcdef";
  ASSERT_NO_FATAL_FAILURE(make_folder_link(in_place, mine));
  fs::path left;
  {
    StagedPackage earlier = staged(updates, "installed");
    left = earlier.path().parent_path();
  }
  ASSERT_NO_FATAL_FAILURE(make_folder_link(left / "sub", more));

  velk::platform::sweep_staged_packages(updates);
  for (const fs::path& folder : {mine, more}) {
    EXPECT_EQ(entries_in(folder), 3u) << velk::test::utf8(folder);
    EXPECT_EQ(read_whole(folder / "a.md"), "a.md");
  }
#ifdef _WIN32
  if (velk::test::under_wine()) {
    // Wine removes no Unix link as a link (it reports the folder behind it as not empty): the
    // links stay, and everything else goes.
    EXPECT_TRUE(is_reparse_point(in_place));
    EXPECT_TRUE(is_reparse_point(left / "sub"));
    EXPECT_EQ(entries_in(left), 1u);
    return;
  }
#endif
  EXPECT_FALSE(fs::exists(in_place) || fs::is_symlink(in_place));
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(entries_in(updates), 0u);
}

// A linked updates folder is neither staged in nor swept: what it points at stays as it is.
TEST(UpdateStage, ALinkedUpdatesFolderIsRefused) {
  velk::test::TempDir dir;
  const fs::path elsewhere = dir / "elsewhere";
  fs::path left;
  {
    StagedPackage earlier = staged(elsewhere, "someone else's");
    left = earlier.path();
  }
  const fs::path updates = dir / "cache/updates";
  fs::create_directories(updates.parent_path());
  ASSERT_NO_FATAL_FAILURE(users_folder(elsewhere));
  ASSERT_NO_FATAL_FAILURE(make_folder_link(updates, elsewhere));

  auto p = StagedPackage::create(updates, "velk.msi");
  ASSERT_FALSE(p) << "staged in " << velk::test::utf8(p->path());
  EXPECT_EQ(p.error(), "更新文件夹是一个链接，不用它：" + velk::test::utf8(updates));
  velk::platform::sweep_staged_packages(updates);
  EXPECT_TRUE(fs::exists(left));
  EXPECT_EQ(entries_in(elsewhere), 4u);  // the three files and the left folder, nothing added
}

// A folder is held from the moment it exists: a sweep at the worst moments of a staging, between
// making its folder and opening its file, and between the writing and the reading handle, leaves
// it alone.
TEST(UpdateStage, ASweepDuringAStagingLeavesItsFolder) {
  velk::test::TempDir dir;
  const fs::path updates = dir / "updates";
  fs::create_directories(updates);
  int paused = 0;
  struct Pause {
    explicit Pause(std::function<void(const fs::path&)> f) { velk::platform::set_staging_pause(std::move(f)); }
    ~Pause() { velk::platform::set_staging_pause(nullptr); }
  } pause([&](const fs::path& folder) {
    ++paused;
    EXPECT_TRUE(fs::is_directory(folder));
    velk::platform::sweep_staged_packages(updates);
    EXPECT_TRUE(fs::is_directory(folder)) << "the sweep removed a folder being staged";
  });
  auto p = StagedPackage::create(updates, "velk.msi");
  ASSERT_TRUE(p) << p.error();
  EXPECT_TRUE(p->append("package"));
  auto sealed = p->seal();
  ASSERT_TRUE(sealed) << sealed.error();
  EXPECT_GE(paused, 1);
  auto bytes = p->read_all();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, "package");
  EXPECT_TRUE(velk::platform::staged_package_in_use(p->path()));
}

// Sweeps in a loop racing many stagings: every staging starts, and its file is still there once
// written and read back.
TEST(UpdateStage, SweepsRacingStagingsRemoveNoHeldFolder) {
  velk::test::TempDir dir;
  const fs::path updates = dir / "updates";
  fs::create_directories(updates);
  std::atomic<bool> stop = false;
  std::thread sweeper([&] {
    while (!stop) velk::platform::sweep_staged_packages(updates);
  });
  int failed = 0, lost = 0;
  for (int i = 0; i < 100; ++i) {
    auto p = StagedPackage::create(updates, "velk.msi");
    if (!p) {
      ++failed;
      continue;
    }
    if (!p->append("package") || !p->seal() || !fs::exists(p->path())) ++lost;
    p->discard();
  }
  stop = true;
  sweeper.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(lost, 0);
}

}  // namespace
