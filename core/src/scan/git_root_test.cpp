/*
 * Tests find_git_root on a chain root/1/.../8 of real folders. The search starts at the given
 * folder and stops after eight folders, and the nearest .git wins. Any .git entry whose stat
 * succeeds counts. The filesystem top or an empty path ends the search with nothing.
 */
#include "scan/git_root.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "lib/paths.hpp"
#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

class GitRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // root_/1/2/.../8: the deepest folder has 7 ancestors below root_.
    Path p = root_;
    for (int i = 1; i <= 8; ++i) {
      p = path_join(p, std::to_string(i));
      ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
      chain_.push_back(p);
    }
  }
  test::TempTree tree_;
  const Path root_ = tree_.root();
  std::vector<Path> chain_;  // chain_[0] = root_/1 ... chain_[7] = deepest
};

TEST_F(GitRootTest, FindsTheNearestWithinEightFolders) {
  const Path deepest = chain_[7];
  EXPECT_EQ(find_git_root(deepest), std::nullopt);

  // In the 8th folder tested (the 7th ancestor): found.
  ASSERT_EQ(mkdir(path_join(chain_[0], ".git").c_str(), 0755), 0);
  // Counting from chain_[7], chain_[0] is the 8th folder tested, the last within the limit.
  EXPECT_EQ(find_git_root(deepest), chain_[0]);

  // A nearer one wins.
  ASSERT_EQ(mkdir(path_join(chain_[5], ".git").c_str(), 0755), 0);
  EXPECT_EQ(find_git_root(deepest), chain_[5]);
  EXPECT_EQ(find_git_root(chain_[5]), chain_[5]);
}

TEST_F(GitRootTest, EighthAncestorIsNotTested) {
  ASSERT_EQ(mkdir(path_join(root_, ".git").c_str(), 0755), 0);
  // From chain_[7], root_ would be the 9th folder and is never tested; from chain_[6] it is the
  // 8th.
  EXPECT_EQ(find_git_root(chain_[7]), std::nullopt);
  EXPECT_EQ(find_git_root(chain_[6]), root_);
}

TEST_F(GitRootTest, KindsOfGitEntry) {
  const Path folder = chain_[7];
  const Path git = path_join(folder, ".git");

  std::ofstream(git) << "gitdir: /elsewhere\n";  // worktree file
  EXPECT_EQ(find_git_root(folder), folder);
  ASSERT_EQ(unlink(git.c_str()), 0);

  // A link to a folder counts, because stat follows it.
  ASSERT_EQ(symlink(chain_[0].c_str(), git.c_str()), 0);  // link to a folder
  EXPECT_EQ(find_git_root(folder), folder);
  ASSERT_EQ(unlink(git.c_str()), 0);

  ASSERT_EQ(symlink("/nonexistent-vantrel", git.c_str()), 0);  // dangling
  // stat fails on a dangling link, so this folder is no repository.
  EXPECT_EQ(find_git_root(folder), std::nullopt);
}

TEST_F(GitRootTest, StopsAtTheTop) {
  EXPECT_EQ(find_git_root("/"), std::nullopt);
  EXPECT_EQ(find_git_root(""), std::nullopt);
}

}  // namespace
}  // namespace vantrel
