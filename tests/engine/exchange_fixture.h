// Shared fixture of the data-exchange tests (COPY, APPEND, SORT, JOIN,
// UPDATE): the index fixture with TALK off, commands run from the command
// area, a table of every field type with memo texts, the files of the work
// folder, the record bytes of a table file read straight from the disk,
// and a second user in a process of its own.
#pragma once
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "storage/memo_file.h"
#include "tests/engine/index_fixture.h"

class ExchangeTest : public IndexTest {
 protected:
  // Compiles a command line into the command area and runs its handler,
  // as the command loop does at the prompt.
  void run(const char* source) {
    int n = compile_line(source, command_area, COMMAND_AREA_SIZE);
    ASSERT_GT(n, 0) << source;
    code_set(command_area + 1, command_area, command_area + n);
    dispatch_handler(command_area[0])();
  }

  // PEOPLE.DBF: NAME C 8, AGE N 3, PRICE N 8 2, BORN D, OK L, NOTE M, with
  // a negative number, a blank date and logical, a Cyrillic name, a memo
  // of two blocks and a deleted record. Closed afterwards.
  void make_people(const char* name = "PEOPLE.DBF") {
    create(1, name,
           // clang-format off
           {{"NAME", 'C', 8, 0}, {"AGE", 'N', 3, 0}, {"PRICE", 'N', 8, 2}, {"BORN", 'D', 8, 0},
            {"OK", 'L', 1, 0}, {"NOTE", 'M', 10, 0}});
    // clang-format on
    add({"AB", "  7", "   12.50", "19600301", "T"}, "short note");
    add({"Say \"hi\"", " -3", "   -0.50", "        ", " "}, "");
    add({"Иван", "123", "99999.99", "20261221", "F"}, std::string(700, 'x') + "end");
    add({"GONE", " 40", "    1.00", "19991231", "T"}, "deleted one");
    WorkArea& a = work_areas[1];
    table_goto(a, 4);
    a.record[0] = '*';
    table_write_record(a);
    area_close_all();
  }

  // Appends a record with these field texts and a memo text in the last
  // field (none when empty).
  void add(const std::vector<std::string>& values, const std::string& memo) {
    std::vector<std::string> cp;
    for (const std::string& v : values) cp.push_back(to_cp866(v));
    append_raw(1, cp);
    WorkArea& a = work_areas[1];
    int field = a.field_count - 1;
    int32_t block = memo.empty() ? 0 : memo_write(a, 0, memo);
    memo_set_field_block(a, field, block);
  }

  static std::string to_cp866(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); ++i) {
      auto c = uint8_t(utf8[i]);
      if (c < 0x80) {
        out += char(c);
        continue;
      }
      uint32_t code = (uint32_t(c & 0x1F) << 6) | (uint8_t(utf8[++i]) & 0x3F);
      if (code >= 0x410 && code <= 0x43F) out += char(0x80 + code - 0x410);
      else if (code >= 0x440 && code <= 0x44F) out += char(0xE0 + code - 0x440);
      else if (code == 0x401) out += char(0xF0);
      else if (code == 0x451) out += char(0xF1);
      else out += '?';
    }
    return out;
  }

  // The files of C:\WORK, by name.
  std::set<std::string> work_files() const {
    std::set<std::string> names;
    DIR* d = opendir(host("WORK").c_str());
    while (dirent* e = d ? readdir(d) : nullptr)
      if (e->d_name[0] != '.') names.insert(e->d_name);
    if (d) closedir(d);
    return names;
  }

  // Record r (from 1) of a table file on the disk, delete flag first.
  std::string record_bytes(const std::string& file, int r) const {
    std::string bytes = get("WORK/" + file);
    int header = uint8_t(bytes[8]) | uint8_t(bytes[9]) << 8;
    int length = uint8_t(bytes[10]) | uint8_t(bytes[11]) << 8;
    return bytes.substr(size_t(header + (r - 1) * length), size_t(length));
  }
  uint32_t record_count(const std::string& file) const {
    std::string b = get("WORK/" + file);
    return uint8_t(b[4]) | uint8_t(b[5]) << 8 | uint8_t(b[6]) << 16 | uint32_t(uint8_t(b[7])) << 24;
  }

  // The memo text of field `field` in the current record of area n.
  static std::string memo_text(int n, int field) {
    WorkArea& a = work_areas[size_t(n)];
    std::string text;
    memo_read(a.memo_file, uint32_t(memo_field_block(a, field)), text);
    return text;
  }

  // A second user: `body` runs in a child that tells the parent through
  // `ready` when it has done its part, then waits for a byte on `go`
  // before it ends. It ends by itself after a minute, whatever the parent
  // does.
  struct Station {
    pid_t pid = -1;
    int ready[2] = {-1, -1};
    int go[2] = {-1, -1};
  };
  Station start_station(const std::function<void()>& body) {
    Station s;
    EXPECT_EQ(pipe(s.ready), 0);
    EXPECT_EQ(pipe(s.go), 0);
    std::fflush(nullptr);
    s.pid = fork();
    if (s.pid == 0) {
      alarm(60);
      int code = 0;
      try {
        body();
      } catch (const ErrorRaised& e) {
        std::fprintf(stderr, "second user: error %d\n", e.number);
        code = 1;
      }
      char byte = 1;
      if (write(s.ready[1], &byte, 1) != 1) code = 2;
      if (read(s.go[0], &byte, 1) < 0) code = 3;
      _exit(code);
    }
    close(s.ready[1]);
    close(s.go[0]);
    char byte = 0;
    EXPECT_EQ(read(s.ready[0], &byte, 1), 1) << "the second user did not get through";
    return s;
  }
  static bool finish_station(Station& s) {
    char byte = 1;
    EXPECT_EQ(write(s.go[1], &byte, 1), 1);
    close(s.go[1]);
    close(s.ready[0]);
    int status = 0;
    waitpid(s.pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  static void clear_faults() {
    for (int op = 0; op < FAULT_OPS; ++op) test_fail_nth(TestFaultOp(op), 0, 0);
  }
};
