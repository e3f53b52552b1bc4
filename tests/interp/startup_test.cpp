// config.vn: the configuration words of the keyword table.
#include "interp/startup.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(Startup, ConfigurationWords) {
  StartupConfig saved = startup_config;
  startup_read_config(
      "BUFFERS = 20\r\n"
      "ems=OFF\n"
      "  MVCOUNT= 300  \n"
      "MVARSIZ =9000\n"
      "TEDIT = C:\\BIN\\ED.EXE\n"
      "NOSUCH = 1\n"
      "DECIMALS = 5\n"  // a SET word, not a configuration word
      "no equals sign here\n"
      "BUCK=4");
  EXPECT_EQ(startup_config.buffers, 20);
  EXPECT_FALSE(startup_config.ems);
  EXPECT_EQ(startup_config.mvcount, 300);
  EXPECT_EQ(startup_config.mvarsiz, 9000);
  EXPECT_STREQ(startup_config.tedit, "C:\\BIN\\ED.EXE");
  EXPECT_EQ(startup_config.bucket, 4);  // words abbreviate to four letters
  startup_config = saved;
}

}  // namespace
