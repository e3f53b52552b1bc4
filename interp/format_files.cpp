// Format files and the form runner: a second, private program loop over
// the format program that knows only @ lines, READ lines and text lines.
// Pages are remembered by the offset of their first @ line (+ 128, so that
// a page start never looks like an exit code); pages past the 256th still
// run, and going back from one of them returns to the 256th.
#include "interp/format_files.h"

#include <array>
#include <cstring>

#include "base/error_raise.h"
#include "base/guards.h"
#include "base/set_words.h"
#include "storage/locking.h"
#include "storage/workarea.h"
#include "interp/code.h"
#include "interp/do_control.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/macro.h"
#include "interp/program_files.h"
#include "interp/program_store.h"
#include "interp/set_command.h"
#include "screen/clear.h"
#include "screen/get_list.h"
#include "screen/read.h"
#include "screen/status_line.h"
#include "services/file_names.h"
#include "services/file_table.h"

MemHandle format_names[11] = {};
int format_page_count = 0;
int read_mode = READ_FORMAT;
void (*format_edit_redraw)() = nullptr;

namespace {

constexpr int PAGE_BASE = 128;  // page offsets are stored + 128

std::array<uint32_t, MAX_FORMAT_PAGES> page_stack{};
bool new_page = false;
bool page_pushed = false;  // the page being read is on the stack
uint32_t page_offset = 0;  // its first @ line, + 128; 0 before any
uint32_t format_start = 0;

// The caller of the running form, for the store rebuild.
bool running = false;
char caller_file[PROGRAM_NAME_SIZE];
uint32_t caller_offset = 0;

int user_area() { return area_current >= 1 && area_current <= 10 ? area_current : 0; }

const char* format_name(int area) {
  return format_names[area] ? reinterpret_cast<const char*>(mem_deref(format_names[area])) : nullptr;
}

bool has_extension(const char* name, const char* ext) {
  const char* last = std::strrchr(name, '\\');
  const char* dot = std::strrchr(last ? last : name, '.');
  return dot && std::strcmp(dot + 1, ext) == 0;
}

// Cuts the extension of the name's last component (never inside a path).
void cut_extension(char* name) {
  char* last = std::strrchr(name, '\\');
  if (char* dot = std::strchr(last ? last : name, '.')) *dot = 0;
}

void make_current(MemHandle entry) {
  current_program = entry;
  line_position = prog_entry(entry)->start;
  prog_window_load(line_position);
  prog_seek_line();
}

uint32_t line_offset() { return line_position - format_start; }

void seek_offset(uint32_t offset) {
  line_position = format_start + offset;
  prog_seek_line();
}

}  // namespace

void set_format_file(const char* name) {
  int area = user_area();
  format_close(area);
  if (!name || !*name) return;
  char resolved[FILE_NAME_SIZE];
  std::strncpy(resolved, name, FILE_NAME_SIZE - 1);
  resolved[FILE_NAME_SIZE - 1] = 0;
  cut_extension(resolved);
  if (!fname_resolve(resolved, "FMX", 0)) {
    std::strncpy(resolved, name, FILE_NAME_SIZE - 1);
    resolved[FILE_NAME_SIZE - 1] = 0;
    if (!fname_resolve(resolved, "FMT", 0)) err_raise(ERR_FILE_NOT_FOUND);
  }
  MemHandle h = mem_alloc(FORMAT_NAME_SIZE, MEM_CLASS_BUFFER);
  if (!h) err_raise(ERR_NO_MEMORY);
  auto* block = reinterpret_cast<char*>(mem_deref(h));
  std::strncpy(block, resolved, FORMAT_NAME_SIZE - 1);
  block[FORMAT_NAME_SIZE - 1] = 0;
  format_names[area] = h;
}

void format_close(int area) {
  if (area < 1 || area > 10 || !format_names[area]) return;
  mem_free(format_names[area]);
  format_names[area] = 0;
}

bool format_current_set() { return user_area() && format_names[user_area()]; }

namespace {

void start_form(int mode) {
  format_page_count = 0;
  read_changed = 0;
  new_page = true;
  page_pushed = false;
  page_offset = 0;
  read_mode = mode;
}

}  // namespace

int prog_read_with_format() {
  start_form(READ_FORMAT);
  int result = prog_run_format();
  lock_release(*area_current_ptr, LOCK_CLASS_AUTOMATIC);
  status_redraw(STATUS_FULL);
  status_show_lock();  // a full redraw leaves the lock field out
  return result;
}

void prog_open_format() {
  char name[FORMAT_NAME_SIZE];
  std::strcpy(name, format_name(user_area()));
  if (MemHandle found = prog_find_loaded(name)) {
    make_current(found);
    return;
  }
  int file = file_open(name, FILE_READ_ONLY | FILE_QUIET);
  if (file < 0) err_raise(ERR_FILE_OPEN);
  loading_file = file;
  if (has_extension(name, "FMX")) prog_load_compiled(name, name);
  else prog_compile_source(name, name);
}

int prog_run_format() {
  ScopedValue<bool> form(running, true);
  bool from_program = run_mode == RUN_PROGRAM && current_program;
  caller_file[0] = 0;
  caller_offset = 0;
  if (from_program) {
    std::strcpy(caller_file, prog_entry(current_program)->file_name);
    caller_offset = line_position - prog_current_start();
  }
  prog_open_format();
  format_start = prog_entry(current_program)->start;

  bool read_seen = false;
  int result = 0;
  for (;;) {
    uint8_t code = *code_ptr;
    if (code == CMD_MACRO_LINE) {
      ++code_ptr;
      exec_expand_macros(0);
      code_set_command_area();
      code = *code_ptr;
    }
    if (code == CMD_AT) {
      prog_format_page_start();
      result = 0;
      read_seen = false;
    } else if (code == CMD_READ) {
      result = prog_format_read_page();
      read_seen = true;
    } else if (code == CMD_END_OF_PROGRAM) {
      if (read_seen) {
        result = 7;
      } else {
        result = prog_format_read_page();
        if (result == 0) result = 7;
      }
    } else {
      err_raise(ERR_SYNTAX);
    }
    if (result == 0) {
      prog_next_line();
    } else if (result > 100) {
      seek_offset(uint32_t(result - PAGE_BASE));
    } else {
      break;
    }
  }
  if (from_program) {
    prog_do_file(caller_file);
    line_position = prog_current_start() + caller_offset;
    prog_seek_line();
  }
  return result - 1;
}

int prog_run_format_entry(int mode) {
  start_form(mode);
  return prog_run_format_finish();
}

int prog_run_format_finish() {
  int result = prog_run_format();
  if (format_edit_redraw) format_edit_redraw();
  return result;
}

void prog_format_page_start() {
  if (new_page) {
    new_page = false;
    page_offset = line_offset() + PAGE_BASE;
    page_pushed = format_page_count < MAX_FORMAT_PAGES;
    if (page_pushed) page_stack[size_t(format_page_count++)] = page_offset;
    if (set_clear) screen_clear_all();
    else get_clear_all();
    status_show_lock();
  }
  ++code_ptr;
  cmd_at();
}

int prog_format_read_page() {
  int r = read_gets(1, read_mode);
  new_page = true;
  switch (r) {
    // clang-format off
    case 0: case 4: case 6: case 14:
      return 0;
    case 3: case 5: case 15: {
      // clang-format on
      // Back: the page before this one (this one is on the stack when pushed).
      int drop = page_pushed ? 2 : 1;
      if (format_page_count >= drop) {
        format_page_count -= drop;
        return int(page_stack[size_t(format_page_count)]);
      }
      format_page_count = 0;
      return 6;
    }
    case 22:
      if (page_offset == 0) return 3;
      if (page_pushed && format_page_count > 0) --format_page_count;
      return int(page_offset);
    default: return r + 1;
  }
}

bool format_running_caller(char* file, uint32_t* offset) {
  if (!running) return false;
  std::strcpy(file, caller_file);
  *offset = caller_offset;
  return true;
}
