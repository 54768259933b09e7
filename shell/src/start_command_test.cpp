#include "start_command.hpp"

#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace vantrel::shell {
namespace {

// Sets or unsets a variable for the life of one test and puts it back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

std::string own_path() {
  char buffer[PATH_MAX];
  ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
  return size > 0 ? std::string(buffer, static_cast<size_t>(size)) : "";
}

// This test binary stands for the program: a link to it on PATH is how an
// installed copy is found, and another program of its name on PATH first is
// what a shell would start instead.
TEST(StartCommand, NamesTheWayThisProgramIsStarted) {
  const std::string self = own_path();
  ASSERT_FALSE(self.empty());
  const std::string name = self.substr(self.rfind('/') + 1);
  std::string root = "/tmp/vantrel-start-XXXXXX";
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  const std::string linked = root + "/linked", other = root + "/other",
                    plain = root + "/plain";
  for (const std::string& folder : {linked, other, plain}) {
    std::filesystem::create_directory(folder);
  }
  std::filesystem::create_symlink(self, linked + "/" + name);
  std::ofstream(other + "/" + name) << "#!/bin/sh\n";
  chmod((other + "/" + name).c_str(), 0755);
  // Not executable: a shell passes over it.
  std::ofstream(plain + "/" + name) << "#!/bin/sh\n";

  struct Case {
    const char* command;
    std::optional<std::string> path;
    std::string expected;
  };
  const Case cases[] = {
      {"make run", linked, "make run"},
      {"", plain + ":" + linked + ":/usr/bin", name},
      {nullptr, "/usr/bin:" + linked, name},
      {nullptr, other + ":" + linked, self},
      {nullptr, std::string("relative:.:") + "/usr/bin", self},
      {nullptr, std::nullopt, self},
  };
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(linked);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command ? c.command : "(unset)") + " / " +
                 c.path.value_or("(unset)"));
    ScopedEnv command("VANTREL_START_COMMAND", c.command);
    ScopedEnv path("PATH", c.path ? c.path->c_str() : nullptr);
    EXPECT_EQ(start_command(), c.expected);
  }
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(root);
}

TEST(StartCommand, ShellWordQuotesOnlyWhatNeedsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"/usr/bin/vantrel", "/usr/bin/vantrel"},
      {"/opt/v-1.2/bin_x/vantrel+", "/opt/v-1.2/bin_x/vantrel+"},
      {"/home/a b/vantrel", "'/home/a b/vantrel'"},
      {"/home/it's/$HOME", "'/home/it'\\''s/$HOME'"},
      {"", "''"},
  };
  for (const auto& [text, word] : cases) {
    EXPECT_EQ(shell_word(text), word) << text;
  }
}

}  // namespace
}  // namespace vantrel::shell
