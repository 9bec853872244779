// The platform layer's file, error-text and installer-switch twins, run on either system.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "lib/text_file.hpp"
#include "os_test_support.hpp"
#include "platform/big_stack.hpp"
#include "platform/files.hpp"
#include "platform/installer_switches.hpp"
#include "platform/os_error.hpp"
#include "platform/special_file.hpp"
#include "platform/system_facts.hpp"
#include "platform/temp_files.hpp"
#include "test_support.hpp"

#ifdef _WIN32
#include "platform/win32/win_error.hpp"
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using velk::test::TempDir;
using velk::test::write_text;

namespace {

// Sorted names of the entries directly inside folder; the tests use it to show that no temporary
// file is left beside the target.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (auto& e : fs::directory_iterator(folder)) out.push_back(velk::test::utf8(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

// Replaces the file 200 times while a reader thread reads it every 2 ms. Every read must succeed
// and see one whole content, so replace_file has to swap in complete files rather than rewrite in
// place. Failures are counted on both sides, and the last error text is kept for the failure
// message.
TEST(PlatformFiles, ReplacingWhileAnotherThreadReadsNeverFails) {
  TempDir tmp;
  const fs::path file = tmp / "settings.json";
  // The two contents are about 4 and 9 KB, so a partial or mixed read shows up as other content.
  const std::string a = "{\"n\":\"" + std::string(4000, 'a') + "\"}", b = "{\"n\":\"" + std::string(9000, 'b') + "\"}";
  ASSERT_TRUE(velk::platform::replace_file(file, a));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0}, reads{0};
  std::mutex why_lock;
  std::string why;
  std::thread reader([&] {
    while (!done.load()) {
      auto text = velk::read_utf8_file(file);
      // When read_utf8_file fails, read_file is tried only to get an OS error code to report; the
      // read counts as torn either way.
      if (!text) {
        auto r = velk::platform::read_file(file);
        if (!r) {
          std::lock_guard g(why_lock);
          why = velk::platform::os_error_text(r.error());
        }
        ++torn;
      } else if (*text != a && *text != b) {
        std::lock_guard g(why_lock);
        why = "other content, " + std::to_string(text->size()) + " bytes";
        ++torn;
      }
      ++reads;
      // A reader such as the settings dialog reads now and then, not without a pause.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  int failures = 0;
  std::string last;
  for (int i = 0; i < 200; ++i) {
    // Even i writes b and odd i writes a, so the first replacement already changes the content.
    auto r = velk::platform::replace_file(file, i % 2 ? a : b);
    if (!r) {
      ++failures;
      last = velk::platform::os_error_text(r.error());
    }
  }
  // done is set before join, or the reader loop would never end.
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0) << last;
  EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads: " << why;
  // Only settings.json remains, so no temporary file from any swap is left.
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"settings.json"});
}

// The new content must take on the old file's hidden attribute on Windows and its 0640 permissions
// elsewhere, instead of defaults.
TEST(PlatformFiles, AReplacementKeepsWhatTheSystemKeepsOnTheFile) {
  TempDir tmp;
  const fs::path file = tmp / "prefs.json";
  write_text(file, "old");
#ifdef _WIN32
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
#endif
  ASSERT_TRUE(velk::platform::replace_file(file, "new"));
  EXPECT_EQ(velk::test::read_text(file), "new");
#ifdef _WIN32
  EXPECT_TRUE(GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_HIDDEN);
#else
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
#endif
}

// Makes the final swap fail after the content has been written to a temporary file. On Windows, a
// handle shared only for reading forbids deleting or renaming over the file; elsewhere, a folder
// stands at the name. Either way the old entry stays as it was, and nothing else is left in the
// folder.
TEST(PlatformFiles, AFailedReplacementLeavesNoTemporaryFile) {
  TempDir tmp;
  // The content is written to the temporary file, then the swap fails.
#ifdef _WIN32
  // A program holds the file open without letting it be deleted or renamed over.
  write_text(tmp / "taken", "old");
  HANDLE holder = CreateFileW((tmp / "taken").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  auto r = velk::platform::replace_file(tmp / "taken", "bytes");
  // The handle is closed before any assertion, so a failed ASSERT does not keep it open while the
  // temporary folder is removed.
  CloseHandle(holder);
  ASSERT_FALSE(r);
  EXPECT_EQ(velk::test::read_text(tmp / "taken"), "old");
#else
  // A folder stands where the file should go.
  write_text(tmp / "taken" / "inside.md", "x");
  auto r = velk::platform::replace_file(tmp / "taken", "bytes");
  ASSERT_FALSE(r);
  EXPECT_EQ(names_in(tmp / "taken"), std::vector<std::string>{"inside.md"});
#endif
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"taken"});
}

// The folder case on every system: the error must read as the is-a-directory error, code 336 in
// the Windows build.
TEST(PlatformFiles, AFolderInTheWayIsNoFileToReplace) {
  TempDir tmp;
  write_text(tmp / "taken" / "inside.md", "x");
  auto r = velk::platform::replace_file(tmp / "taken", "bytes");
  ASSERT_FALSE(r);
  EXPECT_EQ(velk::platform::os_error_text(r.error()), velk::test::os_text(velk::test::kIsADirectory));
  EXPECT_EQ(names_in(tmp / "taken"), std::vector<std::string>{"inside.md"});
  EXPECT_EQ(names_in(tmp.path()), std::vector<std::string>{"taken"});
}

// A missing file gives the file-not-found text, a folder gives the is-a-directory text, and a
// regular file returns its content.
TEST(PlatformFiles, ReadsGiveTheSystemsFaults) {
  TempDir tmp;
  auto missing = velk::platform::read_file(tmp / "none.md");
  ASSERT_FALSE(missing);
  EXPECT_EQ(velk::platform::os_error_text(missing.error()), velk::test::os_text(velk::test::kNoSuchFile));
  auto folder = velk::platform::read_file(tmp.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(velk::platform::os_error_text(folder.error()), velk::test::os_text(velk::test::kIsADirectory));
  write_text(tmp / "a.md", "text");
  EXPECT_EQ(velk::platform::read_file(tmp / "a.md").value_or("?"), "text");
}

// A device (through a link in the folder, or by its own name on Windows) or a socket where a file
// is expected: no byte is read or written, the entry stays, and the error says why.
TEST(PlatformFiles, NamesHoldingNoRegularFileAreRefused) {
  TempDir tmp;
  std::vector<std::pair<const char*, fs::path>> entries;
#ifdef _WIN32
  entries.emplace_back("the null device", L"\\\\.\\NUL");
#else
  fs::create_symlink("/dev/null", tmp / "null.md");
  entries.emplace_back("a link to the null device", tmp / "null.md");
  // Binds a Unix socket at sock.md so the folder holds a socket entry. The path must be shorter
  // than sun_path, so the zeroed addr leaves room for a terminating zero.
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock_path = (tmp / "sock.md").string();
  ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
  std::copy(sock_path.begin(), sock_path.end(), addr.sun_path);
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  entries.emplace_back("a socket", tmp / "sock.md");
#endif
  // Every refusal must carry not_regular_file_error's text; the ternaries turn an unexpected
  // success into a word that cannot match it.
  const std::string special = velk::platform::os_error_text(velk::platform::not_regular_file_error());
  for (const auto& [what, path] : entries) {
    auto read = velk::platform::read_file(path);
    EXPECT_EQ(read ? std::string("read") : velk::platform::os_error_text(read.error()), special) << what;
    auto write = velk::platform::write_file(path, "bytes");
    EXPECT_EQ(write ? std::string("written") : velk::platform::os_error_text(write.error()), special) << what;
#ifndef _WIN32
    // symlink_status looks at the entry itself, not its target, so the link and the socket must
    // still be there, not turned into files.
    auto replace = velk::platform::replace_file(path, "bytes");
    EXPECT_EQ(replace ? std::string("replaced") : velk::platform::os_error_text(replace.error()), special) << what;
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path))) << what << " is left as it was";
#endif
  }
#ifndef _WIN32
  ::close(sock);
  // The socket is closed before listing, and only the two special entries may remain.
  EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"null.md", "sock.md"})) << "no temporary file is left";
#endif
}

// For codes 2, 5, 13 and 32 and the unknown 123456, the text must be one line with no leading
// space and no trailing dot or space, followed by " (os error N)". An unknown code reads "Unknown
// error N".
TEST(PlatformOsError, TextsAreOneTrimmedLineFollowedByTheCode) {
  // Known codes on either system, a file-system one and a code the system has no message for.
  for (int code : {2, 5, 13, 32, 123456}) {
    const std::string text = velk::platform::os_error_text(code);
    const std::string tail = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(tail)) << text;
    const std::string message = text.substr(0, text.size() - tail.size());
    ASSERT_FALSE(message.empty()) << code;
    EXPECT_NE(message.front(), ' ') << text;
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(message.back(), '.') << text;
    EXPECT_NE(message.back(), ' ') << text;
  }
  EXPECT_EQ(velk::platform::os_error_text(123456), "Unknown error 123456 (os error 123456)");
}

#ifdef _WIN32
// A COM result that wraps a Win32 code reads as that code's text. Other results print as unsigned
// hex, so E_FAIL shows 0x80004005 and never a minus sign.
TEST(PlatformOsError, ComResultsReadAsTheirWin32CodeOrAsUnsignedHex) {
  EXPECT_EQ(velk::platform::win32::hresult_text(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)),
            velk::platform::os_error_text(5));
  const std::string text = velk::platform::win32::hresult_text(E_FAIL);
  EXPECT_TRUE(text.ends_with(" (os error 0x80004005)")) << text;
  EXPECT_EQ(text.find('-'), std::string::npos) << text;
}

// Portable std::errc codes give the text and code of their Win32 counterparts.
TEST(PlatformOsError, PortableCodesGetTheSystemsTextAndCode) {
  EXPECT_EQ(velk::platform::os_error_text(std::make_error_code(std::errc::no_such_file_or_directory)),
            velk::platform::os_error_text(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(velk::platform::os_error_text(std::make_error_code(std::errc::permission_denied)),
            velk::platform::os_error_text(ERROR_ACCESS_DENIED));
}
#endif

// The kind comes from the extension, ignoring case: .msi is Msi, .exe is Nsis, and anything else
// is nullopt. An MSI package maps passive to /passive, basicUi to /qb and quiet to /quiet. An NSIS
// package maps passive to /P, quiet to /S and basicUi to no switch.
TEST(PlatformInstaller, EachKindGetsTheSwitchesItUnderstands) {
  using velk::platform::InstallerKind;
  struct Case {
    const char* package;
    std::optional<InstallerKind> kind;
    const char* mode;
    std::vector<std::string> switches;
  };
  const Case cases[] = {
      {"velk_0.2.0_x64_en-US.msi", InstallerKind::Msi, "passive", {"/passive"}},
      {"velk_0.2.0_x64_en-US.MSI", InstallerKind::Msi, "basicUi", {"/qb"}},
      {"velk.msi", InstallerKind::Msi, "quiet", {"/quiet"}},
      {"velk_0.2.0_x64-setup.exe", InstallerKind::Nsis, "passive", {"/P"}},
      {"velk-setup.EXE", InstallerKind::Nsis, "quiet", {"/S"}},
      {"velk-setup.exe", InstallerKind::Nsis, "basicUi", {}},
      {"velk.zip", std::nullopt, "passive", {}},
  };
  for (const Case& c : cases) {
    auto kind = velk::platform::installer_kind(c.package);
    EXPECT_EQ(kind, c.kind) << c.package;
    if (kind) {
      EXPECT_EQ(velk::platform::installer_switches(*kind, c.mode), c.switches) << c.package << " " << c.mode;
    }
  }
}

// msiexec is started from the system folder by its whole path, never by a bare name that the
// search order could find beside the package or in the working folder first.
TEST(PlatformInstaller, MsiexecComesFromTheSystemFolder) {
  using velk::platform::InstallerKind;
  namespace fs = std::filesystem;
  const fs::path system_dir = fs::path("C:") / "Windows" / "System32";
  const fs::path package = fs::path("C:") / "cache dir" / "updates" / "velk-update-0f" / "velk.msi";
  // msiexec gets /i, the package and the mode switch as separate arguments. An NSIS package is
  // itself the program, with only its switch, and no file needs to exist for either case.
  auto msi = velk::platform::installer_launch(InstallerKind::Msi, package, "passive", system_dir);
  EXPECT_EQ(msi.program, system_dir / "msiexec.exe");
  using Args = std::vector<fs::path::string_type>;
  EXPECT_EQ(msi.arguments, (Args{fs::path("/i").native(), package.native(), fs::path("/passive").native()}));

  const fs::path exe = package.parent_path() / "velk-setup.exe";
  auto nsis = velk::platform::installer_launch(InstallerKind::Nsis, exe, "quiet", system_dir);
  EXPECT_EQ(nsis.program, exe);
  EXPECT_EQ(nsis.arguments, (Args{fs::path("/S").native()}));
}

}  // namespace

namespace {

// Uses about `levels` * 64 KiB of stack.
int deep(int levels) {
  // volatile keeps the 64 KiB frame from being removed, and both its first and last bytes are
  // written.
  volatile char frame[64 * 1024];
  frame[0] = static_cast<char>(levels);
  frame[sizeof frame - 1] = 1;
  // deep(0) returns 0 and each level adds 1, so deep(192) returns 192 after about 12 MiB of
  // frames.
  return levels == 0 ? frame[0] : deep(levels - 1) + frame[sizeof frame - 1];
}

TEST(PlatformBigStack, TheJobRunsToItsEndOnAStackOfTheSizeAsked) {
  // 12 MiB: more than any system's default thread stack (1 MiB on Windows, 8 MiB on Linux).
  int result = -1;
  // 16 MiB is asked for, leaving room above the 12 MiB the recursion uses. The job must run to its
  // end and the call must report success.
  ASSERT_TRUE(velk::platform::run_with_stack(16 * 1024 * 1024, [&] { result = deep(192); }));
  EXPECT_EQ(result, 192);
}

// path_units counts a path's length in the platform's own units: UTF-16 code units on Windows and
// bytes elsewhere.
TEST(PlatformSystemFacts, PathLengthsAreCountedInTheSystemsUnits) {
  const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, é, and an emoji outside the BMP
#ifdef _WIN32
  EXPECT_EQ(velk::platform::path_units(text), 4u);  // UTF-16 units: 1 + 1 + 2
#else
  EXPECT_EQ(velk::platform::path_units(text), 7u);  // bytes
#endif
}

}  // namespace
