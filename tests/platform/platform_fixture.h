// Shared fixture of the platform tests: a fresh temporary folder mapped as
// drive D: (also the current drive and directory), and a reset stand-in.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/test_hooks.h"

// Gives each test a folder of its own and undoes the process-wide changes afterwards. SetUp points
// an environment variable and the working directory at the new folder; TearDown goes back to the
// old directory, unsets the variable and deletes the tree. In between, tests name files relative
// to root.
class PlatformDir : public ::testing::Test {
 protected:
  std::string root;
  std::string old_cwd;

  void SetUp() override {
    char tmpl[] = "/tmp/varno_plat_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    old_cwd = std::filesystem::current_path();
    setenv("VARNO_DRIVE_D", root.c_str(), 1);
    std::filesystem::current_path(root);
    test_platform_reset();
  }
  void TearDown() override {
    test_platform_reset();
    // Leave the folder before remove_all deletes it, or the process would be left in a directory
    // that is gone.
    std::filesystem::current_path(old_cwd);
    unsetenv("VARNO_DRIVE_D");
    std::filesystem::remove_all(root);
  }
  std::string host(const std::string& rel) const { return root + "/" + rel; }
  void put(const std::string& rel, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(host(rel)).parent_path());
    std::ofstream(host(rel), std::ios::binary) << text;
  }
  // A missing file reads as an empty string, so use exists() to tell it from an empty one.
  std::string get(const std::string& rel) const {
    std::ifstream f(host(rel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  bool exists(const std::string& rel) const { return std::filesystem::exists(host(rel)); }
};
