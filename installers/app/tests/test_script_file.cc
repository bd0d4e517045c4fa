// Reading an override script: regular files of bounded size only, whatever
// else the folder holds in its place. Real files in a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "scratch.h"
#include "script_file.h"

namespace velmora {
namespace {

using testkit::scratch;

// Catches a device, FIFO or folder read as a script (an endless read, a hang),
// a file over the limit read or cut, and a file at the limit refused.
TEST(ReadScriptFile, OnlyBoundedRegularFiles) {
  scratch dir;
  const std::string path = dir / "mac.sh";
  const std::string longer = path + ": " + tooLong + "8";
  struct {
    std::string name;
    std::string content;  // for a regular file
    error want;
  } files[] = {
      {"empty", "", std::nullopt},
      {"at the limit", "12345678", std::nullopt},
      {"one byte over", "123456789", longer},
  };
  for (const auto& f : files) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << f.content;
    fetched got = readScriptFile(path, 8);
    EXPECT_EQ(got.err, f.want) << f.name;
    EXPECT_EQ(got.body, f.want ? "" : f.content) << f.name;
  }
  // Through a link to a regular file: read as that file.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  std::ofstream(dir / "real.sh") << "echo @@done\n";
  ASSERT_EQ(::symlink((dir / "real.sh").c_str(), path.c_str()), 0);
  EXPECT_EQ(readScriptFile(path, 8 * 1024).body, "echo @@done\n");

  const std::string notFile = path + ": " + notRegular;
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
  EXPECT_EQ(readScriptFile(path).err, notFile) << "a link to /dev/zero";
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(readScriptFile(path).err, notFile) << "a FIFO without a writer";
  ASSERT_EQ(::unlink(path.c_str()), 0);
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  EXPECT_EQ(readScriptFile(path).err, notFile) << "a folder";
  EXPECT_EQ(readScriptFile(dir / "missing.sh").err, "open " + (dir / "missing.sh") + ": No such file or directory");
}

}  // namespace
}  // namespace velmora
