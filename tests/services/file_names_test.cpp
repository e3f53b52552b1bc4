// Name service: qualifying, drive expansion, SET PATH and DOS PATH search,
// shared opens by name, name utilities.
#include "services/file_names.h"

#include "platform/cp866.h"
#include "tests/services/file_fixture.h"

namespace {

// Adds the two folders the search tests use, A on drive C: and B on drive D:.
class NameTest : public FileTest {
 protected:
  void SetUp() override {
    // The base must run first because it creates the root folder that host() builds on.
    FileTest::SetUp();
    mkdir(host("A").c_str(), 0755);
    mkdir(host("D/B").c_str(), 0755);
  }
  // Runs fname_resolve on a full-size copy, since the call rewrites the name in place and may make
  // it longer than the typed text.
  std::string resolve(const char* typed, const char* ext, int no_search, int* result) {
    char name[FILE_NAME_SIZE];
    std::strcpy(name, typed);
    *result = fname_resolve(name, ext, no_search);
    return name;
  }
};

// One typed name with its two expected stages, both produced in the same buffer.
struct QualifyCase {
  const char* typed;
  const char* ext;
  const char* set_default;
  const char* qualified;
  const char* full;  // after drive expansion (current directory of C: is \WORK)
};

TEST_F(NameTest, QualifyAndExpandTable) {
  // The SET DEFAULT text is put only before names without a drive or directory of their own. A
  // bare letter gains a colon and a folder gains a backslash unless it ends in one. A trailing dot
  // counts as an extension, so "CUST." gets none added. ASCII letters become capitals, while the
  // Cyrillic ones keep their case.
  const QualifyCase cases[] = {
      {"cust", "DBF", "", "CUST.DBF", "CUST.DBF"},
      {"CUST.", "DBF", "", "CUST.", "CUST."},
      {".\\cust", "DBF", "C:\\DATA", ".\\CUST.DBF", ".\\CUST.DBF"},
      {"..\\cust", "DBF", "C:\\DATA", "..\\CUST.DBF", "..\\CUST.DBF"},
      {"\\data\\cust", "DBF", "C:\\DATA", "\\DATA\\CUST.DBF", "\\DATA\\CUST.DBF"},
      {"cust", "DBF", "C", "C:CUST.DBF", "C:\\WORK\\CUST.DBF"},
      {"cust", "DBF", "C:\\DATA", "C:\\DATA\\CUST.DBF", "C:\\DATA\\CUST.DBF"},
      {"cust", "DBF", "C:\\DATA\\", "C:\\DATA\\CUST.DBF", "C:\\DATA\\CUST.DBF"},
      {"cust", "DBF", "DATA", "DATA\\CUST.DBF", "DATA\\CUST.DBF"},
      {"data/cust.dbf", "DBF", "", "DATA\\CUST.DBF", "DATA\\CUST.DBF"},
      {"d:cust", "DBF", "C:\\DATA", "D:CUST.DBF", "D:\\CUST.DBF"},
      {"cust", "", "", "CUST", "CUST"},
      {"cust", "dbf", "", "CUST.DBF", "CUST.DBF"},
      // Only the last component decides the extension.
      {"C:\\OLD.DIR\\NAME", "IDX", "", "C:\\OLD.DIR\\NAME.IDX", "C:\\OLD.DIR\\NAME.IDX"},
      {"old.dir\\name.x", "IDX", "", "OLD.DIR\\NAME.X", "OLD.DIR\\NAME.X"},
      {"клиент/счёт"_cp, "DBF", "", "клиент\\счёт.DBF"_cp, "клиент\\счёт.DBF"_cp},
  };
  for (const QualifyCase& c : cases) {
    SCOPED_TRACE(c.typed);
    std::strcpy(set_default_text, c.set_default);
    char name[FILE_NAME_SIZE], given[FILE_NAME_SIZE];
    std::strcpy(name, c.typed);
    ASSERT_TRUE(fname_qualify(name, c.ext, given));
    EXPECT_STREQ(name, c.qualified);
    // Works on the qualified name from the step above. Only a drive without a directory is
    // expanded: C:CUST.DBF becomes C:\WORK\CUST.DBF, and D: is at its root.
    ASSERT_TRUE(fname_expand_drive(name));
    EXPECT_STREQ(name, c.full);
  }
}

TEST_F(NameTest, GivenFormAndOverlongNames) {
  std::strcpy(set_default_text, "C:\\DATA");
  char name[FILE_NAME_SIZE] = "e:cust", given[FILE_NAME_SIZE];
  ASSERT_TRUE(fname_qualify(name, "DBF", given));
  EXPECT_STREQ(given, "E:CUST.DBF");
  // 124 letters fit alone; with the prefix or the extension they do not,
  // and the name is refused rather than cut.
  std::string long_name(124, 'x');
  std::strcpy(name, long_name.c_str());
  EXPECT_FALSE(fname_qualify(name, "DBF", given));
  set_default_text[0] = '\0';
  std::strcpy(name, long_name.c_str());
  EXPECT_TRUE(fname_qualify(name, "", given));
  std::strcpy(name, long_name.c_str());
  // Without a prefix the extension alone makes 124 + 4 = 128, already too long. The open reports
  // this as not found.
  EXPECT_EQ(fname_open(name, "DBF", 0), -1);
  EXPECT_EQ(file_open_reason, FILE_REASON_NOT_FOUND);
}

// The steps build on each other: files are added in B, then A, then WORK and never removed, so
// each new one must win over those already there.
TEST_F(NameTest, SetPathSearchOrder) {
  put("D/B/CUST.DBF", "b");
  int r;
  // Commas and semicolons separate alike; found only in the second entry.
  std::strcpy(set_path_list, "C:\\A,D:\\B");
  EXPECT_EQ(resolve("cust", "DBF", 0, &r), "D:\\B\\CUST.DBF");
  EXPECT_EQ(r, 1);
  // The first entry wins once it holds the file; a final '\' is not doubled.
  put("A/CUST.DBF", "a");
  std::strcpy(set_path_list, "C:\\A\\;D:\\B");
  EXPECT_EQ(resolve("cust", "DBF", 0, &r), "C:\\A\\CUST.DBF");
  // Where the name points first: SET PATH is not consulted.
  put("WORK/CUST.DBF", "w");
  // A hit in the current directory returns the short qualified name, with no path added.
  EXPECT_EQ(resolve("cust", "DBF", 0, &r), "CUST.DBF");
  EXPECT_EQ(r, 1);
  // A drive in the typed name is dropped for the search.
  EXPECT_EQ(resolve("e:cust", "DBF", 0, &r), "C:\\A\\CUST.DBF");
  EXPECT_EQ(r, 1);
  // Not found anywhere: the qualified name comes back with 0; no search: 1.
  EXPECT_EQ(resolve("none", "DBF", 0, &r), "NONE.DBF");
  EXPECT_EQ(r, 0);
  std::strcpy(set_default_text, "C");
  // With the search off, the result is 1 although no such file exists; the name is only qualified
  // and expanded.
  EXPECT_EQ(resolve("none", "DBF", 1, &r), "C:\\WORK\\NONE.DBF");
  EXPECT_EQ(r, 1);
}

TEST_F(NameTest, OpenByNameSharesAndWalksSetPath) {
  put("D/B/CUST.DBF", "b");
  std::strcpy(set_path_list, "C:\\A;D:\\B");
  char name[FILE_NAME_SIZE] = "cust";
  int first = fname_open(name, "DBF", 0);
  ASSERT_GE(first, 0);
  // The caller's buffer receives the path where the file was found, not the typed name.
  EXPECT_STREQ(name, "D:\\B\\CUST.DBF");
  // A hit of 0 means the file was newly opened. Otherwise it is the handle plus one, because
  // handle 0 is valid; file_find_open counts the same way.
  EXPECT_EQ(fname_open_hit, 0);
  std::strcpy(name, "cust");
  // Asking for exclusive use still returns the handle that is already open, since the name leads
  // to the same file.
  EXPECT_EQ(fname_open(name, "DBF", FILE_EXCLUSIVE), first);
  EXPECT_EQ(fname_open_hit, first + 1);
  EXPECT_EQ(file_find_open("D:\\B\\CUST.DBF"), first + 1);
  // The file was opened from D:\B, so the bare name, which means the current directory, does not
  // match it.
  EXPECT_EQ(file_find_open("CUST.DBF"), 0);
  // A name opened in the current directory.
  put("WORK/LOCAL.TXT", "x");
  std::strcpy(name, "local.txt");
  int local = fname_open(name, "", 0);
  ASSERT_GE(local, 0);
  EXPECT_STREQ(name, "LOCAL.TXT");
  EXPECT_NE(local, first);
  // Missing everywhere: -1, the full name back, reason 120.
  std::strcpy(name, "none");
  EXPECT_EQ(fname_open(name, "DBF", 0), -1);
  EXPECT_STREQ(name, "NONE.DBF");
  EXPECT_EQ(file_open_reason, FILE_REASON_NOT_FOUND);
  // Creating in a missing folder fails there instead of landing along SET PATH.
  mkdir(host("A/NODIR").c_str(), 0755);
  std::strcpy(name, "nodir\\new");
  // NODIR exists below A but not below WORK, so a create that walked SET PATH would succeed in the
  // wrong folder.
  EXPECT_EQ(fname_open(name, "DBF", FILE_CREATE | FILE_EXCLUSIVE), -1);
  EXPECT_FALSE(host_exists("A/NODIR/NEW.DBF"));
  std::strcpy(name, "new");
  int created = fname_open(name, "DBF", FILE_CREATE | FILE_EXCLUSIVE);
  ASSERT_GE(created, 0);
  EXPECT_STREQ(name, "NEW.DBF");
  EXPECT_TRUE(host_exists("WORK/NEW.DBF"));
}

TEST_F(NameTest, OpenAlongSetPathStopsAtDeniedFile) {
  put("A/CUST.DBF", "a");
  // Read-only mode bits make an open for writing fail, while the file can still be found.
  chmod(host("A/CUST.DBF").c_str(), 0444);
  put("D/B/CUST.DBF", "b");
  std::strcpy(set_path_list, "C:\\A;D:\\B");
  char name[FILE_NAME_SIZE] = "cust";
  EXPECT_EQ(fname_open(name, "DBF", 0), -1);
  // A denied file ends the search. Going on would silently open the different CUST.DBF in D:\B.
  EXPECT_EQ(file_open_reason, FILE_REASON_DENIED);
  EXPECT_EQ(file_find_open("D:\\B\\CUST.DBF"), 0);
  // Read-only opens do reach it.
  std::strcpy(name, "cust");
  EXPECT_GE(fname_open(name, "DBF", FILE_READ_ONLY), 0);
  EXPECT_STREQ(name, "C:\\A\\CUST.DBF");
}

TEST_F(NameTest, DosPathSearch) {
  put("D/B/CONFIG.VN", "x");
  // Replaces the DOS environment, so the search does not depend on the PATH of the host.
  test_set_environment("PATH=C:\\A;D:\\B");
  char name[FILE_NAME_SIZE] = "config.vn";
  fname_normalize(name);
  EXPECT_EQ(fname_search_dos_path(name), 1);
  EXPECT_STREQ(name, "D:\\B\\CONFIG.VN");
  // With no PATH variable at all the search returns 0.
  test_set_environment("OTHER=1");
  std::strcpy(name, "CONFIG.VN");
  EXPECT_EQ(fname_search_dos_path(name), 0);
}

TEST_F(NameTest, FileExists) {
  put("WORK/CUST.DBF", "x");
  put("WORK/.HIDDEN", "x");
  put("WORK/LONGERNAME.DBF", "x");
  EXPECT_EQ(file_exists("CUST.DBF"), 1);
  EXPECT_EQ(file_exists("C:\\WORK\\cust.dbf"), 1);
  // Ten letters before the dot exceed the 8.3 limit, yet the file is found under its full name.
  EXPECT_EQ(file_exists("LONGERNAME.DBF"), 1);
  // Wildcards are refused even though matching files exist, so a pattern never passes for a file.
  // Directories and names starting with a dot also give 0.
  EXPECT_EQ(file_exists("*.DBF"), 0);
  EXPECT_EQ(file_exists("CUS?.DBF"), 0);
  EXPECT_EQ(file_exists("C:\\WORK"), 0);
  EXPECT_EQ(file_exists(".HIDDEN"), 0);
  EXPECT_EQ(file_exists("NONE.DBF"), 0);
}

TEST_F(NameTest, FindFirstAndNext) {
  put("WORK/A.DBF", "12345");
  put("WORK/B.DBF", "1");
  put("WORK/C.TXT", "1");
  mkdir(host("WORK/SUB.DBF").c_str(), 0755);
  FindRecord rec{};
  FindResult res{};
  // The name field carries the pattern in and the found name out, so a new search needs its
  // pattern copied in again.
  std::strcpy(rec.name, "*.DBF");
  ASSERT_EQ(fname_find_first(&rec, &res), 0);
  EXPECT_STREQ(rec.name, "A.DBF");
  EXPECT_EQ(res.size, 5u);
  ASSERT_EQ(fname_find_next(&rec, &res), 0);
  EXPECT_STREQ(rec.name, "B.DBF");
  EXPECT_EQ(fname_find_next(&rec, &res), 1);  // the directory is not found
  std::strcpy(rec.name, "*.PRG");
  EXPECT_EQ(fname_find_first(&rec, &res), 1);
}

// One name with the SET DEFAULT text and the four expected parts. The result is 1 when the pattern
// had to be given the .DBF extension.
struct SplitCase {
  const char* name;
  const char* set_default;
  const char* base_ext;
  const char* dir;
  const char* drive;
  const char* pattern;
  int result;
};

TEST_F(NameTest, SplitTable) {
  // An empty name gives the pattern *.DBF. The drive part falls back to the SET DEFAULT text even
  // when the name has its own directory and the pattern leaves that text out, as with \SUB\X.
  // "A.B.C" keeps only its first extension.
  const SplitCase cases[] = {
      {"B:\\SUB\\NAME", "", "NAME", "\\SUB\\", "B:", "B:\\SUB\\NAME.DBF", 1},
      {"b:\\sub\\name.idx", "", "NAME.IDX", "\\SUB\\", "B:", "B:\\SUB\\NAME.IDX", 0},
      {"", "C:\\DATA\\", "", "", "C:\\DATA\\", "C:\\DATA\\*.DBF", 1},
      {"", "", "", "", "", "*.DBF", 1},
      // The prefix is the one a name gets: no run-together of directory and pattern.
      {"", "C:\\DATA", "", "", "C:\\DATA", "C:\\DATA\\*.DBF", 1},
      {"X", "C", "X", "", "C", "C:X.DBF", 1},
      {"\\SUB\\X", "C:\\DATA", "X", "\\SUB\\", "C:\\DATA", "\\SUB\\X.DBF", 1},
      {"A.B.C", "", "A.B", "", "", "A.B", 0},
      {"OLD.DIR\\NAME", "", "NAME", "OLD.DIR\\", "", "OLD.DIR\\NAME.DBF", 1},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::strcpy(set_default_text, c.set_default);
    char be[FILE_NAME_SIZE], dir[FILE_NAME_SIZE], drive[FILE_NAME_SIZE], pat[FILE_NAME_SIZE];
    EXPECT_EQ(fname_split(c.name, be, dir, drive, pat), c.result);
    EXPECT_STREQ(be, c.base_ext);
    EXPECT_STREQ(dir, c.dir);
    EXPECT_STREQ(drive, c.drive);
    EXPECT_STREQ(pat, c.pattern);
  }
  // Without the pattern the result is 0.
  char be[FILE_NAME_SIZE];
  // Unwanted parts may be null. The name has no extension, but the result describes the pattern,
  // so it is 0 here.
  EXPECT_EQ(fname_split("NAME", be, nullptr, nullptr, nullptr), 0);
}

TEST_F(NameTest, ReplaceExtensionTable) {
  // Only a dot in the last component starts an extension, so OLD.DIR stays whole. The new
  // extension is written in capitals.
  const char* cases[][3] = {
      {"NAME", "bak", "NAME.BAK"},
      {"A.B", "idx", "A.IDX"},
      {"C:\\OLD.DIR\\NAME", "IDX", "C:\\OLD.DIR\\NAME.IDX"},
      {"C:\\OLD.DIR\\NAME.DBF", "dbt", "C:\\OLD.DIR\\NAME.DBT"},
      {"D:NAME", "TBK", "D:NAME.TBK"},
  };
  for (auto& c : cases) {
    char out[FILE_NAME_SIZE];
    EXPECT_TRUE(fname_replace_ext(out, c[0], c[1]));
    EXPECT_STREQ(out, c[2]);
  }
  char out[FILE_NAME_SIZE];
  // 127 letters and .DBF make 131 characters. The call refuses and leaves an empty text, not a cut
  // name.
  EXPECT_FALSE(fname_replace_ext(out, std::string(127, 'N').c_str(), "DBF"));
  EXPECT_STREQ(out, "");
}

TEST_F(NameTest, InUseUnderAnyNameForm) {
  put("WORK/CUST.DBF", "data");
  char name[FILE_NAME_SIZE] = "cust";
  ASSERT_GE(fname_open(name, "DBF", 0), 0);
  EXPECT_TRUE(fname_in_use("cust.dbf"));
  EXPECT_TRUE(fname_in_use("C:\\WORK\\CUST.DBF"));
  // The match is on the file meant, not on its spelling: lower case, forward slashes and a detour
  // through ".." still lead to the open file.
  EXPECT_TRUE(fname_in_use("c:/work/../work/cust.dbf"));
  EXPECT_FALSE(fname_in_use("OTHER.TXT"));
  // A device name does not count as a file in use.
  EXPECT_FALSE(fname_in_use("PRN"));
}

}  // namespace
