#include "lib/error.hpp"

#include <errno.h>
#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(OsErrorText, StandardForm) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

TEST(Result, HoldsValueOrError) {
  Result<int> good(3);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 3);
  Result<int> bad(Error{"It broke."});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.message(), "It broke.");
  Status fine;
  EXPECT_TRUE(fine.ok());
  Status failed(Error{"No."});
  EXPECT_EQ(failed.message(), "No.");
}

}  // namespace
}  // namespace vantrel
