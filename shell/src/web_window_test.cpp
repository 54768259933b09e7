#include "web_window.hpp"

#include <gtest/gtest.h>

namespace vantrel::shell {
namespace {

TEST(ShellWebWindow, DeliveryArgumentsAreOwnedValues) {
  const std::string payload = R"({"index":0,"message":"'); alert(1); ('"})";
  GVariant* args = delivery_arguments(7, payload);
  // Not floating: WebKit borrows the arguments, so the shell must own them
  // to free them.
  EXPECT_FALSE(g_variant_is_floating(args));
  guint32 id = 0;
  const char* text = nullptr;
  EXPECT_TRUE(g_variant_lookup(args, "id", "u", &id));
  EXPECT_TRUE(g_variant_lookup(args, "payload", "&s", &text));
  EXPECT_EQ(id, 7u);
  // The payload travels as a value, byte for byte, never as script text.
  EXPECT_STREQ(text, payload.c_str());
  g_variant_unref(args);
}

}  // namespace
}  // namespace vantrel::shell
