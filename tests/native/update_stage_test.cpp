// Staging of a downloaded update package: a fresh folder per download, the file held from its
// check until the installer starts, and the start-up sweep of what earlier runs left.
#include "platform/update_stage.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "test_support.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;
using velk::platform::StagedPackage;

std::string read_whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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

}  // namespace
