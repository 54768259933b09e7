/*
 * Checks serve_app_path against the embedded file table. Each embedded path must be served as
 * itself, with its own body and type, and with a policy only for HTML. Unknown paths and near-miss
 * paths fall back to "/index.html" with its policy.
 */
#include "scheme.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell_config.hpp"

namespace vantrel::shell {
namespace {

TEST(ShellScheme, EveryEmbeddedFileIsServedAsItself) {
  ASSERT_FALSE(embedded_paths().empty());
  for (std::string_view path : embedded_paths()) {
    SCOPED_TRACE(path);
    std::optional<ServedFile> file = serve_app_path(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, path);
    EXPECT_EQ(file->body, lookup_embedded_file(path).value());
    EXPECT_EQ(file->content_type, content_type_for(path));
    // The policy goes with every HTML answer and with nothing else.
    EXPECT_EQ(file->policy.has_value(), path.ends_with(".html"));
    if (path.ends_with(".js")) {
      EXPECT_EQ(file->content_type, "text/javascript");
    }
  }
}

TEST(ShellScheme, PageAnswersWithItsPolicy) {
  // The empty path, the root, a name without an extension, a deep unknown path and a missing asset
  // all get the page.
  for (const char* request : {"", "/", "/index.html", "/index", "/nope/deep",
                              "/_app/immutable/missing.js"}) {
    SCOPED_TRACE(request);
    std::optional<ServedFile> file = serve_app_path(request);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->path, "/index.html");
    EXPECT_EQ(file->content_type, "text/html");
    ASSERT_TRUE(file->policy.has_value());
    EXPECT_EQ(*file->policy, policy_for("/index.html"));
    // The page's policy must hold at least one sha256 source.
    EXPECT_NE(file->policy->find("'sha256-"), std::string::npos);
  }
}

TEST(ShellScheme, OneCharacterOffIsThePage) {
  for (std::string_view path : embedded_paths()) {
    if (path == "/index.html") continue;
    std::string near(path);
    // Swaps the last character for 'x', or for 'y' when it already is 'x', so the path differs
    // from the real one; the test expects the altered path to resolve to the page, not to a nearby
    // file.
    near.back() = near.back() == 'x' ? 'y' : 'x';
    SCOPED_TRACE(near);
    EXPECT_EQ(serve_app_path(near)->path, "/index.html");
  }
}

}  // namespace
}  // namespace vantrel::shell
