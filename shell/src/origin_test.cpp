/*
 * Checks is_app_uri against a table of addresses, each paired with whether it belongs to the app's
 * origin: the accepted ones differ only in path, query, fragment and scheme case; the refused ones
 * vary host case, percent-encoding, user information, port, authority shape, scheme, and an
 * embedded NUL.
 */
#include "origin.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::shell {
namespace {

TEST(ShellOrigin, OnlyTheAppsOwnOrigin) {
  struct Case {
    std::string uri;
    bool app;
  };
  // The last case is built with an explicit length of 20, so the NUL and the text after it stay in
  // the string; built from a plain C string, it would end at the NUL.
  const Case cases[] = {
      {"vantrel://app/", true},
      {"vantrel://app", true},
      {"vantrel://app/index.html?x=1#top", true},
      {"vantrel://app/_app/immutable/entry/start.js", true},
      {"VANTREL://app/", true},
      {"vantrel://APP/", false},
      {"vantrel://%61pp/", false},
      {"vantrel://ap%70/index.html", false},
      {"vantrel://app.evil/", false},
      {"vantrel://evil/", false},
      {"vantrel://app@evil/", false},
      {"vantrel://evil@app/", false},
      {"vantrel://app:80/", false},
      {"vantrel:app/index.html", false},
      {"vantrel:///app/", false},
      {"https://app/", false},
      {"http://localhost:1420/", false},
      {"file:///app/index.html", false},
      {"about:blank", false},
      {"data:text/html,<p>x</p>", false},
      {"", false},
      {"not a uri", false},
      {std::string("vantrel://app/\0.evil", 20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(is_app_uri(c.uri), c.app);
  }
}

}  // namespace
}  // namespace vantrel::shell
