/*
 * Tests DirReader on real temporary folders. Names and types come back without "." and "..". A
 * listing spanning many buffer fills is complete. One reader can be reused after reset. Reading a
 * non-folder descriptor ends at once with errno kept.
 */
#include "scan/dir_reader.hpp"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "scan/test_tree.hpp"

namespace vantrel {
namespace {

class DirReaderTest : public ::testing::Test {
 protected:
  std::map<std::string, unsigned char> read_all(const std::string& folder,
                                                DirReader& reader) {
    std::map<std::string, unsigned char> seen;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    reader.reset(fd);
    DirEntry e;
    while (reader.next(e)) {
      // Checks that the name is NUL-terminated in place, which fstatat on name.data() relies on.
      EXPECT_EQ(e.name.data()[e.name.size()], '\0');
      // emplace fails on a repeated name, catching a record returned twice across buffer refills.
      EXPECT_TRUE(seen.emplace(std::string(e.name), e.type).second) << e.name;
    }
    EXPECT_EQ(reader.error(), 0);
    close(fd);
    return seen;
  }

  test::TempTree tree_;
  const std::string root_ = tree_.root();
};

TEST_F(DirReaderTest, ListsNamesAndTypesWithoutDots) {
  ASSERT_EQ(mkdir((root_ + "/sub").c_str(), 0755), 0);
  std::ofstream(root_ + "/file");
  ASSERT_EQ(symlink("sub", (root_ + "/link").c_str()), 0);
  DirReader reader;
  const auto seen = read_all(root_, reader);
  const std::map<std::string, unsigned char> want = {
      {"file", DT_REG}, {"link", DT_LNK}, {"sub", DT_DIR}};
  EXPECT_EQ(seen, want);
  // The same reader serves the next folder, here an empty one.
  EXPECT_TRUE(read_all(root_ + "/sub", reader).empty());
}

TEST_F(DirReaderTest, ListingLargerThanOneBufferIsComplete) {
  // About 3000 names of 60 bytes: several system calls' worth.
  const std::string pad(50, 'n');
  for (int i = 0; i < 3000; ++i) {
    std::ofstream(root_ + "/" + pad + std::to_string(i));
  }
  DirReader reader;
  const auto seen = read_all(root_, reader);
  // Every name is counted, so no record at a buffer boundary was lost.
  ASSERT_EQ(seen.size(), 3000u);
  EXPECT_TRUE(seen.count(pad + "0") && seen.count(pad + "2999"));
}

TEST_F(DirReaderTest, ReadingSomethingElseReportsTheError) {
  std::ofstream(root_ + "/file");
  const int fd = open((root_ + "/file").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  DirReader reader;
  reader.reset(fd);
  DirEntry e;
  EXPECT_FALSE(reader.next(e));
  EXPECT_EQ(reader.error(), ENOTDIR);
  // at_end_ stays set, so a second next returns false without calling the kernel again.
  EXPECT_FALSE(reader.next(e));  // stays at the end
  close(fd);
}

}  // namespace
}  // namespace vantrel
