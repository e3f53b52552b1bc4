// Shared fixture of the file tests: a fresh host folder as drive C: (current
// directory C:\WORK), a second folder as drive D:, the platform, the memory
// manager and the file table reset.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "interp/error.h"
#include "platform/test_hooks.h"
#include "services/block_cache.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/memory.h"

class FileTest : public ::testing::Test {
 protected:
  std::string root;  // host folder of C:
  std::string old_cwd;

  void SetUp() override {
    char cwd[4096];
    old_cwd = getcwd(cwd, sizeof cwd) ? cwd : "/";
    char tmpl[] = "/tmp/varno_files_XXXXXX";
    root = mkdtemp(tmpl);
    mkdir((root + "/WORK").c_str(), 0755);
    mkdir((root + "/D").c_str(), 0755);
    setenv("VARNO_DRIVE_C", root.c_str(), 1);
    setenv("VARNO_DRIVE_D", (root + "/D").c_str(), 1);
    EXPECT_EQ(chdir((root + "/WORK").c_str()), 0);
    test_platform_reset();
    mem_reset();
    mem_init();
    file_table_reset();
    set_default_text[0] = '\0';
    set_path_list[0] = '\0';
    cache_stamp_counter = 0;
  }

  void TearDown() override {
    file_table_reset();
    test_platform_reset();
    mem_reset();
    EXPECT_EQ(chdir(old_cwd.c_str()), 0);
    std::string cmd = "rm -rf '" + root + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }

  // Host path below the root of C:.
  std::string host(const std::string& rel) const { return root + "/" + rel; }

  void put(const std::string& rel, const std::string& bytes) const {
    std::ofstream(host(rel), std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) const {
    std::ifstream in(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool host_exists(const std::string& rel) const {
    struct stat st;
    return stat(host(rel).c_str(), &st) == 0;
  }
};

// The error number a statement raises, -1 when it raises none.
#define RAISED(stmt)                   \
  [&]() -> int {                       \
    try {                              \
      stmt;                            \
    } catch (const ErrorRaised& err) { \
      return err.number;               \
    }                                  \
    return -1;                         \
  }()
