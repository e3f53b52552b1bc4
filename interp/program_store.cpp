// Program store and its directory of loaded programs. The lines live in the
// work file (or, until the start-up opens one, in memory of the same size)
// and are run from the 2 KB window; the window is kept in step with every
// write that falls inside it, so a line is never run from stale bytes.
#include "interp/program_store.h"

#include <algorithm>
#include <cstring>

#include "interp/code.h"
#include "interp/compiler.h"
#include "services/dictionary.h"
#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/loop.h"
#include "interp/tables.h"
#include "services/block_cache.h"

// Holds compiled program lines as length-prefixed records and hands them one at a time to the
// interpreter. New lines take the path reserve, write, window update, while stepping or seeking
// sets line_position, loads the window when the line does not fit in it, and points code_ptr
// behind the length byte. Each loaded program is an entry in a handle-linked list that records
// where its first line starts. A reset empties store, list and window together, then marks the
// names that kept code still uses before the rest are collected.
uint32_t store_write_position = STORE_START;
uint32_t store_limit = STORE_LIMIT;
uint32_t window_start = STORE_START;
uint8_t* window_end = nullptr;
bool window_dirty = false;
uint32_t line_position = STORE_START;
MemHandle loaded_programs = 0;
MemHandle current_program = 0;
int store_file = -1;
void (*prog_relink_hook)() = nullptr;

namespace {

constexpr int ENTRY_CLASS = MEM_CLASS_BUFFER;
bool store_ready = false;
bool in_memory = false;
// Indexed by position minus STORE_START, so it needs 0x3E800 - 0x8000 = 0x36800 bytes to cover the
// same positions as the file.
uint8_t memory_store[STORE_LIMIT - STORE_START];
uint8_t own_window[WINDOW_SIZE];
uint8_t own_scratch[SCRATCH_SIZE];

void ensure_store() {
  if (!store_ready) prog_store_init();
}

// Reads from the store; what lies past the written part reads as zeros.
void store_read(uint32_t position, uint8_t* out, uint32_t n) {
  // have is first cut to the written part and then, for the file, to what the read returned, so a
  // short read is zero-filled as well. A window loaded near the end of the store therefore shows
  // zero length bytes behind the last line.
  uint32_t have = 0;
  if (position < store_write_position) have = std::min(n, store_write_position - position);
  if (have) {
    if (in_memory) std::memcpy(out, memory_store + (position - STORE_START), have);
    else have = file_read_at(store_file, position, out, have);
  }
  std::memset(out + have, 0, n - have);
}

void store_put(uint32_t position, const void* bytes, uint32_t n) {
  ++code_generation;
  if (in_memory) std::memcpy(memory_store + (position - STORE_START), bytes, n);
  else if (file_write_at(store_file, position, bytes, n) != n) err_raise(ERR_PROGRAM_TOO_BIG);
}

// Bytes written at [position, position + n) that the window shows are
// copied into it too.
void window_update(uint32_t position, const void* bytes, uint32_t n) {
  // Copies just the overlap of the write and the window. With a 2048-byte window at 0x8000, 20
  // bytes written at 0x87F8 give from 0x87F8 and to 0x8800, so 8 bytes are copied; without overlap
  // from reaches to and nothing happens.
  uint32_t from = std::max(position, window_start);
  uint32_t to = std::min(position + n, window_start + WINDOW_SIZE);
  if (from >= to) return;
  std::memcpy(store_window + (from - window_start), static_cast<const uint8_t*>(bytes) + (from - position),
              to - from);
}

uint8_t* line_address() { return store_window + (line_position - window_start); }

// code_ptr on the line whose length byte is at p (inside the window).
void point_at(uint8_t* p) { code_set(p + 1, p + 1, p + 1 + *p); }

// The whole line must lie below window_end, the same limit prog_advance_line uses. With window_end
// at offset 2046, a line at offset 2000 fits with length 45 (last byte 2045) but not with 46.
bool line_inside_window(uint32_t position) {
  if (position < window_start || position >= window_start + WINDOW_SIZE) return false;
  uint8_t* p = store_window + (position - window_start);
  return p + *p < window_end;
}

void free_entries() {
  for (MemHandle h = loaded_programs; h;) {
    MemHandle next = prog_entry(h)->next;
    mem_free(h);
    h = next;
  }
  loaded_programs = 0;
}

uint16_t read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void mark_id(const uint8_t* p) {
  // An id beyond the name table is skipped, because the walkers also pass over bytes that may not
  // be well-formed code.
  int id = read16(p);
  if (id < MAX_VARIABLE_NAMES) name_mark(id);
}

}  // namespace

void prog_store_init() {
  if (!store_window) store_window = own_window;
  if (!scratch_base) {
    scratch_base = scratch_top = own_scratch;
    scratch_end = own_scratch + SCRATCH_SIZE;
  }
  store_file = work_file;
  // in_memory is set nowhere else, so a work file opened later is not used until this function
  // runs again.
  in_memory = work_file < 0;
  // Must be set before prog_store_reset, which calls back into this function while it is false.
  store_ready = true;
  loaded_programs = 0;
  prog_store_reset();
}

void prog_store_reset() {
  if (!store_ready) {
    prog_store_init();
    return;
  }
  ++code_generation;
  store_write_position = STORE_START;
  store_limit = STORE_LIMIT;
  window_end = store_window + WINDOW_SIZE - 2;
  current_program = 0;
  free_entries();
  // Nothing of the old store may be run from the window again.
  window_dirty = false;
  window_start = STORE_START;
  std::memset(store_window, 0, WINDOW_SIZE);
  // The order matters: old marks are cleared, prog_relink_names marks what is still in use, and
  // then the collection runs. Stale marks would keep dead names, and collecting before marking
  // would lose names that kept code refers to by id.
  for (auto& e : name_table) e.flags &= uint8_t(~NAME_KEEP_MARK);
  prog_relink_names();
  name_collect_garbage();
}

uint32_t prog_store_free_space() {
  ensure_store();
  return store_limit - store_write_position;
}

void prog_store_sync() {}

uint32_t prog_store_reserve(uint32_t n, int sync) {
  ensure_store();
  if (sync) prog_store_sync();
  // At least one byte stays free: with 100 bytes left, 99 can be reserved and 100 resets the
  // store. The reset drops every loaded program and reserves nothing, so the caller has to start
  // its load over. Zero can signal this because real positions begin at STORE_START.
  if (n >= prog_store_free_space()) {
    prog_store_reset();
    return 0;
  }
  uint32_t position = store_write_position;
  store_write_position += n;
  return position;
}

void prog_store_write(uint32_t position, const void* bytes, uint32_t n) {
  store_put(position, bytes, n);
  window_update(position, bytes, n);
}

int prog_store_append_line(const uint8_t* code, int n) {
  // One byte more than the code is reserved for the length: 5 code bytes take 6 in the store. n
  // must not exceed CODE_LINE_MAX, the room in line behind that byte.
  uint32_t position = prog_store_reserve(uint32_t(n) + 1, 0);
  if (position == 0) return 1;
  uint8_t line[CODE_LINE_MAX + 1];
  line[0] = uint8_t(n);
  std::memcpy(line + 1, code, size_t(n));
  prog_store_write(position, line, uint32_t(n) + 1);
  return 0;
}

ProgramEntry* prog_entry(MemHandle handle) { return reinterpret_cast<ProgramEntry*>(mem_deref(handle)); }

MemHandle prog_find_loaded(const char* name) {
  if (!name) return 0;
  ensure_store();
  // The first match in list order wins, on either name and with case significant. Entries with an
  // empty name are passed over for that name, so an empty search string finds nothing.
  for (MemHandle h = loaded_programs; h; h = prog_entry(h)->next) {
    const ProgramEntry* e = prog_entry(h);
    if ((e->file_name[0] && std::strcmp(e->file_name, name) == 0) ||
        (e->program_name[0] && std::strcmp(e->program_name, name) == 0))
      return h;
  }
  return 0;
}

MemHandle prog_add_loaded(const char* program_name, const char* file_name) {
  ensure_store();
  // A crowded name table forces a reset, which also forgets the programs loaded so far. It comes
  // before start is taken, since the reset moves store_write_position back.
  if (name_count > 1024) prog_store_reset();
  MemHandle h = mem_alloc(sizeof(ProgramEntry), ENTRY_CLASS);
  if (!h) err_raise(ERR_NO_MEMORY);
  ProgramEntry* e = prog_entry(h);
  std::memset(e, 0, sizeof *e);
  if (program_name) std::strncpy(e->program_name, program_name, PROGRAM_NAME_SIZE - 1);
  if (file_name) std::strncpy(e->file_name, file_name, PROGRAM_NAME_SIZE - 1);
  // The program's lines must be appended after this call for start to point at the first of them.
  // The entry is not in the list yet; prog_link_loaded puts it there.
  e->start = store_write_position;
  return h;
}

void prog_link_loaded(MemHandle handle) {
  if (!loaded_programs) {
    loaded_programs = handle;
    return;
  }
  // Appending at the tail keeps load order, so prog_find_loaded meets older programs first.
  MemHandle h = loaded_programs;
  while (prog_entry(h)->next) h = prog_entry(h)->next;
  prog_entry(h)->next = handle;
}

void prog_window_load(uint32_t position) {
  ensure_store();
  // Changed window bytes go back under the old window_start, so this has to happen before
  // window_start moves. The count is cut at store_write_position to keep bytes behind the written
  // part out of the store.
  if (window_dirty) {
    if (window_start < store_write_position)
      store_put(window_start, store_window,
                std::min<uint32_t>(WINDOW_SIZE, store_write_position - window_start));
    window_dirty = false;
  }
  window_start = position;
  store_read(position, store_window, WINDOW_SIZE);
}

void prog_next_line() { prog_advance_line(); }

void prog_seek_line() {
  // A reload puts the line at offset 0 of the window, which line_address then yields because
  // window_start equals line_position.
  if (!line_inside_window(line_position)) prog_window_load(line_position);
  point_at(line_address());
}

void prog_next_line_expanded() {
  prog_next_line();
  // An ordinary line is left as prog_next_line set it. For a macro line the text is lexed just far
  // enough to find the command word and, for DO, the word behind it, and their codes go into the
  // first two bytes of the command area.
  if (*code_ptr != CMD_MACRO_LINE) return;
  int n = 0;
  const uint8_t* text = prog_line_bytes(&n);
  char source[CODE_LINE_MAX + 1];
  // n includes the CMD_MACRO_LINE byte, so a line of 12 bytes carries 11 characters of text.
  int k = std::max(0, n - 1);
  std::memcpy(source, text + 1, size_t(k));
  source[k] = 0;
  // Filled before lexing, so that an early return leaves 0xFE where no word was recognised rather
  // than bytes of an earlier command.
  std::memset(command_area, 0xFE, 3);
  code_set_command_area();
  LexState lex;
  lex_init(lex, source);
  try {
    if (lex_next(lex) != LEX_WORD) return;
    uint8_t required = 0, reserved = 0;
    const uint8_t* clauses = nullptr;
    int code = name_find_command(lex.text, &required, &reserved, &clauses);
    if (code <= 0) return;
    command_area[0] = uint8_t(code);
    if (code == CMD_DO && lex_next(lex) == LEX_WORD) {
      uint16_t kind = 0;
      int word = name_find_word(lex.text, &kind);
      if (word > 0) command_area[1] = uint8_t(word);
    }
  } catch (...) {
    // A text that does not even lex names no block command.
  }
}

const uint8_t* prog_line_bytes(int* length) {
  uint8_t* p = line_address();
  *length = *p;
  return p + 1;
}

void prog_copy_line_to_command_area() {
  if (code_ptr >= command_area && code_ptr < command_area + COMMAND_AREA_SIZE) return;
  int n = 0;
  const uint8_t* line = prog_line_bytes(&n);
  // code_ptr keeps its distance from the line start: 4 bytes into the window line becomes
  // command_area + 4. An offset equal to n, just behind the last byte, is still accepted.
  ptrdiff_t offset = code_ptr - line;
  if (offset < 0 || offset > n) return;  // not on the current line
  std::memcpy(command_area, line, size_t(n));
  // The store window may move under a function call: the error display
  // reads the line from its copy.
  if (exec_line_start >= line && exec_line_start < line + n)
    exec_line_start = command_area + (exec_line_start - line);
  code_set(command_area + offset, command_area, command_area + n);
}

const uint8_t* expr_mark_names(const uint8_t* code) {
  if (!code || *code != CODE_EXPR_BEGIN) return nullptr;
  const uint8_t* p = code + 1;
  while (*p != CODE_EXPR_END) {
    // Operands are skipped by exact length, since an operand byte equal to CODE_NAME would
    // otherwise be taken for a name and put the walk out of step.
    switch (*p) {
      // clang-format off
      case CODE_JUMP_IF_FALSE: case CODE_JUMP_IF_TRUE: case CODE_POP_JUMP_FALSE: case CODE_JUMP:
      case CODE_AREA_REF:
        p += 2;
        break;
      case CODE_ALIAS_REF: case CODE_ARRAY: case CODE_NAME:
        // clang-format on
        mark_id(p + 1);
        p += 3;
        break;
      case CODE_INT8: p += 3; break;
      case CODE_INT16: p += 4; break;
      case CODE_REAL: p += 11; break;
      case CODE_TEXT: p += 2 + p[1]; break;
      case CODE_LINE_END: return p;  // broken code: stop at the line's end
      default: ++p;
    }
  }
  return p + 1;
}

void prog_mark_code_names(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    switch (*p) {
      // clang-format off
      case CODE_ALIAS_REF: case CODE_ARRAY: case CODE_NAME:
        // clang-format on
        if (end - p >= 3) mark_id(p + 1);
        p += 3;
        break;
      // A text takes its code, a count byte and the characters, so a count of 5 skips 7 bytes.
      // When the count byte itself would lie past end, one byte is skipped.
      case CODE_TEXT: p += end - p >= 2 ? 2 + p[1] : 1; break;
      default: {
        // Expression brackets count as one byte, so the walk enters the expression and finds the
        // names inside. An unknown length also becomes 1, which keeps the loop moving.
        int n = *p >= CODE_JUMP_IF_FALSE && *p != CODE_EXPR_BEGIN && *p != CODE_EXPR_END
                    ? code_element_length(p, end)
                    : 1;
        p += n > 0 ? n : 1;
      }
    }
  }
}

void prog_relink_names() {
  // Saved DO WHILE conditions, each perhaps followed by its ENDDO offset.
  for (const uint8_t* p = scratch_base; p && p < scratch_top;) {
    const uint8_t* next = expr_mark_names(p);
    if (!next) break;
    // The offset is an integer element, 3 bytes for CODE_INT8 and 4 for CODE_INT16; stepping over
    // it brings p to the next saved condition. Anything that is not an expression ends the walk.
    if (next < scratch_top && (*next == CODE_INT8 || *next == CODE_INT16)) next += *next == CODE_INT8 ? 3 : 4;
    p = next;
  }
  // What waits for a user-defined function, and the command area.
  prog_mark_pending_calls();
  // A macro line holds source text, whose characters would be misread as name elements.
  if (command_area[0] != CMD_MACRO_LINE) prog_mark_code_names(command_area, command_area + COMMAND_AREA_SIZE);
  if (prog_relink_hook) prog_relink_hook();
}
