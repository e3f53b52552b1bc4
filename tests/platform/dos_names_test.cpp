// DOS names on the host: drives, current directories, case-insensitive
// lookup with the 8.3 fallback, CP866 names in UTF-8, hostile names, devices.
#include <fstream>

#include "platform/cp866.h"
#include "platform_fixture.h"

namespace {

using DosNames = PlatformDir;

// Gives the host path, or the DOS error as text, so a table can hold either outcome in one string:
// a missing file comes back as "error 2".
std::string mapped(const char* name, DosNameUse use = DOS_NAME_EXISTING) {
  DosPath p;
  int r = dos_map_name(name, use, &p);
  return r < 0 ? "error " + std::to_string(-r) : p.host;
}

TEST_F(DosNames, LookupFoldsCaseAndFallsBackTo83) {
  put("data/Cust.dbf", "");
  put("CUSTOMER.DBF", "");
  put("data/Клиенты.dbf", "");
  std::string d = root + "/data/";
  // Error 2 is a file missing from a directory that exists, 3 a path that can't be followed or a
  // name that can't be used, and 15 an unmapped drive. CUSTOMERS.DBF reaches CUSTOMER.DBF because
  // its nine letters are cut to eight. D:data has no backslash after the colon, so it starts from
  // D:'s current directory, which is the root here.
  struct {
    std::string name, host;
  } cases[] = {
      {"DATA\\CUST.DBF", d + "Cust.dbf"},
      {"d:\\data\\cust.dbf", d + "Cust.dbf"},
      {"D:data/CUST.DBF", d + "Cust.dbf"},
      {"CUSTOMERS.DBF", root + "/CUSTOMER.DBF"},                      // as DOS read a long name
      {"DATA\\..\\CUSTOMER.DBF  ", root + "/CUSTOMER.DBF"},           // trailing blanks dropped
      {std::string("DATA\\") + "КЛИЕНТЫ.DBF"_cp, d + "Клиенты.dbf"},  // Cyrillic folds too
      {"DATA\\NONE.DBF", "error 2"},
      {"NODIR\\CUST.DBF", "error 3"},
      {"CUST.DBF\\X", "error 3"},
      {"Q:\\CUST.DBF", "error 15"},
      {"..\\CUST.DBF", "error 3"},  // above the drive root
      {"\\DATA\\..\\..\\CUST.DBF", "error 3"},
      {"DATA\\" + std::string(200, 'A'), "error 3"},  // too long: refused, never cut
      // clang-format off
      {"DATA\\A\x01" "B", "error 3"},                 // not a host name
      // clang-format on
      {"DATA\\A*.DBF", "error 3"},
  };
  for (auto& c : cases) EXPECT_EQ(mapped(c.name.c_str()), c.host) << c.name;
}

// Symbolic links inside a drive's folder lead only to what is inside it.
TEST_F(DosNames, LinksNeverReachOutsideTheDrive) {
  // This sibling folder's path begins with the root's own text, so comparing the paths as bare
  // prefixes would take it for the inside.
  std::string outside = root + "_outside";
  std::filesystem::create_directories(outside);
  put("data/IN.DBF", "in");
  std::ofstream(outside + "/SECRET.TXT") << "secret";
  ASSERT_EQ(symlink((outside + "/SECRET.TXT").c_str(), host("FILE.LNK").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), host("OUT").c_str()), 0);
  ASSERT_EQ(symlink((root + "/data/IN.DBF").c_str(), host("INSIDE.DBF").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/NEW.TXT").c_str(), host("DANGLE.TXT").c_str()), 0);
  EXPECT_EQ(mapped("FILE.LNK"), "error 5");
  EXPECT_EQ(mapped("OUT\\SECRET.TXT"), "error 5");
  EXPECT_EQ(mapped("DANGLE.TXT", DOS_NAME_CREATE), "error 5");  // never creates outside
  // On the host, creating through a dangling link could make the link's target, so the folder
  // outside is checked for the new file.
  EXPECT_EQ(dos_create("DANGLE.TXT", DOS_ACCESS_RW | DOS_SHARE_DENY_ALL), -DOS_E_ACCESS_DENIED);
  EXPECT_FALSE(std::filesystem::exists(outside + "/NEW.TXT"));
  EXPECT_EQ(mapped("INSIDE.DBF"), root + "/INSIDE.DBF");
  std::filesystem::remove_all(outside);
}

TEST_F(DosNames, NewFilesTakeTheNameAsGivenInUtf8) {
  std::string name = std::string("НОВЫЙ.DBF"_cp);
  int h = dos_create(name.c_str(), DOS_ACCESS_RW | DOS_SHARE_DENY_ALL);
  ASSERT_GE(h, 0);
  dos_close(h);
  EXPECT_TRUE(exists("НОВЫЙ.DBF"));
  // 0x01 is what spoils this name; 0xFF is an ordinary CP866 code and has a UTF-8 form.
  std::string bad = "A\xFF\x01.DBF";
  EXPECT_LT(dos_create(bad.c_str(), DOS_ACCESS_RW), 0);
  // Found again in any case.
  h = dos_open(std::string("новый.dbf"_cp).c_str(), DOS_ACCESS_READ);
  EXPECT_GE(h, 0);
  dos_close(h);
}

TEST_F(DosNames, CurrentDriveAndDirectories) {
  std::filesystem::create_directories(host("sub/deeper"));
  char cwd[80];
  // Drive numbers differ by call: here and in dos_set_drive 0 is A:, so D: is 3, while dos_get_cwd
  // takes 0 as the current drive and counts from A: = 1, so D: is 4. Q: is therefore 17 for one
  // and 16 for the other.
  EXPECT_EQ(dos_get_drive(), 3);  // D:, which holds the working directory
  ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "");
  EXPECT_EQ(dos_chdir("SUB\\DEEPER"), 0);
  ASSERT_EQ(dos_get_cwd(4, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "SUB\\DEEPER");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(host("sub/deeper")));
  put("sub/X.TXT", "");
  EXPECT_EQ(mapped("..\\X.TXT"), host("sub/X.TXT"));
  EXPECT_EQ(dos_chdir("..\\..\\..\\.."), -DOS_E_PATH_NOT_FOUND);
  EXPECT_EQ(dos_chdir("\\"), 0);
  ASSERT_EQ(dos_get_cwd(0, cwd, sizeof cwd), 0);
  EXPECT_STREQ(cwd, "");
  EXPECT_EQ(dos_get_cwd(17, cwd, sizeof cwd), -DOS_E_INVALID_DRIVE);  // Q: unmapped
  EXPECT_EQ(dos_set_drive(16), -DOS_E_INVALID_DRIVE);
  EXPECT_EQ(dos_set_drive(2), 0);
  EXPECT_STREQ(dos_drive_root(2), "/");
}

TEST_F(DosNames, DeviceNames) {
  struct {
    const char* name;
    DosDevice dev;
  } cases[] = {
      {"PRN", DOS_DEV_PRN},    {"prn:", DOS_DEV_PRN},           {"LPT2", DOS_DEV_LPT2},
      {"com1:", DOS_DEV_COM1}, {"C:\\X\\NUL.TXT", DOS_DEV_NUL}, {"CON", DOS_DEV_CON},
      {"LPT4", DOS_DEV_NONE},  {"PRNX", DOS_DEV_NONE},          {"CUST.DBF", DOS_DEV_NONE},
  };
  for (auto& c : cases) EXPECT_EQ(dos_device_of(c.name), c.dev) << c.name;
  setenv("VARNO_LPT2", "/tmp/lpt2.out", 1);
  // The variable is read at the call, with no reset needed in between; without it the target is
  // the device's own name.
  EXPECT_EQ(dos_device_target(DOS_DEV_LPT2), "/tmp/lpt2.out");
  unsetenv("VARNO_LPT2");
  EXPECT_EQ(dos_device_target(DOS_DEV_LPT2), "LPT2");
  EXPECT_EQ(dos_device_target(DOS_DEV_NUL), "/dev/null");
}

TEST_F(DosNames, EnvironmentInDosForm) {
  std::string old = getenv("PATH") ? getenv("PATH") : "";
  std::filesystem::create_directory(host("bin"));
  setenv("PATH", (host("bin") + ":relative:/usr/bin").c_str(), 1);
  setenv("VARNO_SAMPLE", "Привет", 1);
  // The DOS environment is built anew from the host's. In PATH, bin lies under D:'s folder and
  // /usr/bin under C:, whose root is /, while the relative entry is dropped.
  test_platform_reset();
  EXPECT_STREQ(dos_getenv("PATH"), "D:\\bin;C:\\usr\\bin");
  EXPECT_EQ(std::string(dos_getenv("VARNO_SAMPLE")), std::string("Привет"_cp));
  EXPECT_EQ(dos_getenv("NO_SUCH_VARIABLE_X"), nullptr);
  // One NAME=value to a line; this replaces the whole environment, so VARNO_SAMPLE is gone
  // afterwards.
  test_set_environment("PATH=C:\\DOS\nCOMSPEC=C:\\COMMAND.COM");
  EXPECT_STREQ(dos_getenv("PATH"), "C:\\DOS");
  EXPECT_STREQ(dos_getenv("COMSPEC"), "C:\\COMMAND.COM");
  EXPECT_EQ(dos_getenv("VARNO_SAMPLE"), nullptr);
  setenv("PATH", old.c_str(), 1);
  unsetenv("VARNO_SAMPLE");
}

TEST(DosNameText, Cp866NamesToUtf8AndBackForEveryCode) {
  // Starts at 32 since control codes such as 0x01 are refused; / is skipped because the host takes
  // it as a separator.
  for (int b = 32; b < 256; ++b) {
    if (b == '/') continue;
    std::string cp(1, char(b)), utf, back;
    ASSERT_TRUE(dos_name_to_utf8(cp, &utf)) << b;
    ASSERT_TRUE(dos_name_from_utf8(utf, &back)) << b;
    EXPECT_EQ(back, cp) << b;
  }
  std::string out;
  EXPECT_FALSE(dos_name_to_utf8("A/B", &out));
  EXPECT_FALSE(dos_name_to_utf8("A\x01", &out));
  EXPECT_FALSE(dos_name_from_utf8("\xE4\xB8\xAD", &out));  // no CP866 code
  EXPECT_FALSE(dos_name_from_utf8("\xC3", &out));          // cut UTF-8
  EXPECT_EQ(dos_upper(0xA0), 0x80);                        // а -> А
  EXPECT_EQ(dos_upper(0xEF), 0x9F);                        // я -> Я
  EXPECT_EQ(dos_upper(0xF1), 0xF0);                        // ё -> Ё
  // Eight characters and three of extension are kept: S and X fall off here, and in A.B.C the
  // extension ends at the second dot.
  EXPECT_EQ(dos_cut_83("CUSTOMERS.DBFX"), "CUSTOMER.DBF");
  EXPECT_EQ(dos_cut_83("A.B.C"), "A.B");
}

}  // namespace
