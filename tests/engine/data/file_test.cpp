/*
 * Writes a ten-byte scratch file and takes one File through a failed open, a good open, seeks and
 * reads, then checks read_whole_file with and without a size limit.
 */
#include "engine/data/file.h"

#include <gtest/gtest.h>

#include "support/scratch.h"

#include <cstdio>

namespace engine {
namespace {

TEST(File, SeekAndReadStayInsideTheFile) {
  const std::string path = test::scratch_dir() + "/file_test.bin";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite("0123456789", 1, 10, f);
  std::fclose(f);

  File file;
  EXPECT_FALSE(file.open(path + ".absent"));
  EXPECT_FALSE(file.is_open());
  EXPECT_FALSE(file.read_at(0, 1));
  ASSERT_TRUE(file.open(path));
  EXPECT_EQ(file.size(), 10u);
  ASSERT_TRUE(file.seek(7));
  uint8_t buf[8] = {};
  EXPECT_EQ(file.read(buf), 3u);  // only what is left
  EXPECT_EQ(buf[0], '7');
  // The end itself is a valid position; one past it is not.
  EXPECT_TRUE(file.seek(10));
  EXPECT_FALSE(file.seek(11));
  EXPECT_EQ(file.read_at(2, 3), (std::vector<uint8_t>{'2', '3', '4'}));
  EXPECT_FALSE(file.read_at(8, 3));
  // The sum wraps to 1, which a plain offset + count <= size test would accept.
  EXPECT_FALSE(file.read_at(~uint64_t{0}, 2));  // offset + count overflows
  EXPECT_EQ(read_whole_file(path)->size(), 10u);
  EXPECT_FALSE(read_whole_file(path, 9));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace engine
