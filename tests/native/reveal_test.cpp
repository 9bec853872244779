// The Windows reveal asks the shell; what can be checked without opening Explorer is how a
// failure reads. (The Linux reveal's helpers are stood in for in the vault command suite.)
#include <gtest/gtest.h>

#include "platform/reveal.hpp"
#include "test_support.hpp"

namespace {

#ifdef _WIN32
TEST(RevealText, AMissingEntryGivesTheSystemsTextAndCode) {
  velk::test::TempDir dir;
  // Written with "/" as the vault's relative paths are; the shell parses only "\".
  for (const auto& target : {dir.path() / "gone.md", dir.path() / "no/such/folder/a.md"}) {
    auto r = velk::platform::reveal_in_file_manager(target);
    ASSERT_FALSE(r) << velk::test::utf8(target);
    EXPECT_TRUE(velk::test::os_error_is(r.error(), "", "", 0, 2) || velk::test::os_error_is(r.error(), "", "", 0, 3))
        << r.error();
  }
}
#endif

}  // namespace
