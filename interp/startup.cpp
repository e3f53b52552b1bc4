// Program start: switches, config.vn, the banner, the first command; and the
// end of the program.
#include "interp/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/area_commands.h"
#include "engine/index_keys.h"
#include "engine/record_sort.h"
#include "interp/error.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "services/dictionary.h"
#include "interp/program_store.h"
#include "interp/program_files.h"
#include "interp/variables.h"
#include "platform/backend.h"
#include "screen/status_line.h"
#include "services/block_cache.h"
#include "services/page_cache.h"
#include "storage/index_file.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/memory.h"
#include "services/output.h"
#include "base/set_words.h"
#include "interp/set_command.h"
#include "interp/tables.h"
#include "platform/cp866.h"
#include "storage/workarea.h"
#include "interp/do_control.h"

// BUFFERS and PCACHE at -1: not given, the memories keep their defaults.
StartupConfig startup_config = {-1, 0, 0, 0, VAR_DEFAULT_HEAP, VAR_DEFAULT_CAPACITY, -1, true, "", ""};
bool bios_output = false;
PoolList history_pool, get_pool, menu_pool;

namespace {

// Sets the configuration word `word` to `value`.
void config_set(const char* word, const char* value) {
  uint16_t argc_kind = 0;
  int code = name_find_word(word, &argc_kind);
  if (code < 0xF5 || (argc_kind >> 8) != 0) return;
  int number = std::atoi(value);
  StartupConfig& c = startup_config;
  auto copy = [&](char* out) {
    std::strncpy(out, value, 63);
    out[63] = 0;
  };
  switch (code) {
    case 255: c.bucket = number; break;
    case 246: c.buffers = number; break;
    // clang-format off
    case 245: c.ems = !(value[0] == 'N' || value[0] == 'n' || std::strcmp(value, "0") == 0 ||
                        std::strcmp(value, "OFF") == 0); break;
    // clang-format on
    case 254: c.hmemory = number; break;
    case 253: c.maxmem = number; break;
    case 252: c.mvarsiz = number; break;
    case 251: c.mvcount = number; break;
    case 250: c.pcache = number; break;
    case 248: copy(c.tedit); break;
    case 247: copy(c.wp); break;
    default: break;
  }
}

std::string read_file(const std::string& path) {
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 65536) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

// config.vn from the current folder, else along PATH.
void load_config() {
  std::string text = read_file("config.vn");
  if (text.empty()) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (text.empty() && start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string dir = dirs.substr(start, end - start);
      if (!dir.empty()) text = read_file(dir + "/config.vn");
      start = end + 1;
    }
  }
  if (!text.empty()) startup_read_config(text.c_str());
}

void build_do_command(int argc, char** argv, int first) {
  std::string line = "DO ";
  line += argv[first];
  for (int i = first + 1; i < argc; ++i) {
    line += i == first + 1 ? " WITH \"" : ", \"";
    for (const char* p = argv[i]; *p; ++p)
      if (*p != '"') line += *p;  // a quote would end the literal early
    line += '"';
  }
  if (line.size() > 250) line.resize(250);
  exec_set_pending_source(line.c_str());
}

void startup_quit_at_end_of_input() { startup_quit(); }

}  // namespace

void startup_read_config(const char* text) {
  const char* p = text;
  while (*p) {
    const char* end = std::strpbrk(p, "\r\n");
    std::string line(p, end ? size_t(end - p) : std::strlen(p));
    p = end ? end + 1 : p + line.size();
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto trim = [](std::string s) {
      size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
      return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    std::string word = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    for (char& ch : word)
      if (ch >= 'a' && ch <= 'z') ch = char(ch - 32);
    if (!word.empty()) config_set(word.c_str(), value.c_str());
  }
}

void startup_install_hooks() {
  err_install_hooks();
  name_rebuild_hook = prog_store_rebuild;
  area_install_hooks();
  index_install_key_hooks();
  con_shift_state_hook = status_show_shift_state;
}

void startup_run(int argc, char** argv) {
  startup_install_hooks();
  int first = 1;
  while (first < argc &&
         (std::strcmp(argv[first], "-notibm") == 0 || std::strcmp(argv[first], "-NOTIBM") == 0)) {
    bios_output = true;
    ++first;
  }
  load_config();
  if (startup_config.maxmem > 0) sort_memory = size_t(startup_config.maxmem) * 1024;
  // Megabytes of index nodes and of file pages kept in memory.
  if (startup_config.buffers >= 0) index_set_node_memory(size_t(startup_config.buffers) << 20);
  if (startup_config.pcache >= 0) page_cache_set_kilobytes(size_t(startup_config.pcache) * 1024);
  backend_start();
  backend_set_end_of_input_handler(startup_quit_at_end_of_input);
  // The expanded-memory pool is made by mem_init when EMS is set up first.
  if (startup_config.ems) mem_ems_init();
  mem_init();
  cache_init();
  file_table_init(FILE_COUNT_DEFAULT);
  con_detect_video();
  con_video.bios_output = bios_output ? 1 : 0;
  startup_set_work_rows(work_rows);
  name_reset();
  var_init(startup_config.mvcount, startup_config.mvarsiz);
  // No work file: the dictionary's texts and the program store stay in
  // memory, so nothing is left in the user's folders.
  prog_store_init();
  pool_create(history_pool, 4096, 256, 1, "история"_cp);
  pool_create(get_pool, 8192, 1024, 0, "GET"_cp);
  pool_create(menu_pool, 4096, 512, 0, "MENU"_cp);  // a prompt and its MESSAGE
  err_install_handlers();
  con_set_cursor(work_rows - 2, 0);
  out_text("СУБД ВАРНО  Вер. 2.01 01-Янв-1989"_cp);
  prog_set_run_mode(run_mode);
  if (set_status) status_redraw(0x80);
  set_recompute_trace_flags();  // SET ESCAPE starts on: programs poll for Esc
  if (first < argc) build_do_command(argc, argv, first);
}

void startup_set_work_rows(int rows) {
  work_rows = rows;
  con_video.output_rows = uint8_t(rows);
  con_video.win_top = 0;
  con_video.win_left = 0;
  con_video.win_bottom = uint8_t(rows - 1);
  con_video.win_right = 79;
  con_video.window_colour = 7;
}

void startup_shutdown() {
  try {
    area_close_all();
  } catch (...) {
  }
}

void startup_quit() {
  // A terminal takes the program's screen away at exit: the message is
  // shown again on the user's own screen.
  plat_set_exit_message("Конец работы СУБД ВАРНО"_cp);
  startup_shutdown();
  out_line_feed();
  out_text("Конец работы СУБД ВАРНО   "_cp);
  out_line_feed();
  plat_exit(0);
}

void cmd_quit() { startup_quit(); }
