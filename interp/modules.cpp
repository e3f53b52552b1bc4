// Loaded modules: LOAD places a file's image at a paragraph boundary of the
// module space and fills a slot, RELEASE MODULE frees it, CALL runs it on
// the 8086 machine with its argument. The argument is always a copy in the
// module space: a text of exactly its length (what a module writes past it
// changes nothing), the 16-bit truth word (0 or 1 again afterwards), or the
// 8-byte double of a number or date; the variable gets the copy's bytes
// back. Screens and arrays are refused: their slots hold handles.
#include "interp/modules.h"

#include <cstring>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/module_machine.h"
#include "interp/references.h"
#include "interp/var_commands.h"
#include "interp/variables.h"
#include "services/file_names.h"
#include "services/file_table.h"
#include "services/memory.h"

std::array<ModuleSlot, MAX_MODULES> module_slots{};

namespace {

constexpr uint32_t ARG_FAR = (MODULE_ARG_LINEAR >> 4) << 16;

uint32_t far_of(uint32_t linear) { return (linear >> 4) << 16 | (linear & 15); }
uint32_t linear_of(uint32_t far) { return ((far >> 16) << 4) + (far & 0xFFFF); }

void cut_name(char* name) {
  if (char* dot = std::strchr(name, '.')) *dot = 0;
  if (std::strlen(name) >= size_t(MODULE_NAME_SIZE)) name[MODULE_NAME_SIZE - 1] = 0;
}

// The text element at code_ptr (the module or file name).
void read_name(char* out) {
  code_need(2);
  if (*code_ptr != CODE_TEXT) err_raise(ERR_SYNTAX);
  int n = code_ptr[1];
  code_need(2 + n);
  if (n >= int(FILE_NAME_SIZE)) err_raise(ERR_SYNTAX);
  std::memcpy(out, code_ptr + 2, size_t(n));
  out[n] = 0;
  code_ptr += 2 + n;
}

// The slot name of a typed module name, qualified as the name service does.
void typed_base_name(const char* typed, char* out) {
  char name[FILE_NAME_SIZE];
  std::strncpy(name, typed, FILE_NAME_SIZE - 1);
  name[FILE_NAME_SIZE - 1] = 0;
  fname_resolve(name, "", 1);
  module_base_name(name, out);
}

// The lowest paragraph of the module space where size bytes fit between the
// loaded images, 0 when none.
uint32_t find_space(uint32_t size) {
  uint32_t at = MODULE_ARENA_START;
  for (bool moved = true; moved;) {
    uint32_t aligned;
    prog_align_paragraph(far_of(at), aligned);
    at = linear_of(aligned);
    moved = false;
    for (const ModuleSlot& s : module_slots) {
      if (s.block && at < s.block + s.size && s.block < at + size) {
        at = s.block + s.size;
        moved = true;
      }
    }
  }
  return at + size <= MODULE_ARENA_END ? at : 0;
}

struct FileCloser {
  int file;
  bool owned;
  ~FileCloser() {
    if (owned) file_close(file);
  }
};

void call_with_text(const ModuleSlot& s) {
  ValueSlot v{};
  expr_eval(v);
  if (v.type != VT_CHAR) err_raise(ERR_NEED_STRING);
  uint8_t* arg = module_memory() + MODULE_ARG_LINEAR;
  std::memset(arg, 0, MODULE_ARG_SIZE);
  std::memcpy(arg, v.text, v.info);
  prog_call_module(s.entry, ARG_FAR);
}

void call_with_variable(const ModuleSlot& s) {
  VariableRef ref{};
  var_parse_ref(ref, REF_VAR_ONLY);
  uint8_t type = 0;
  if (ref.subscripts == 0) {
    var_follow_reference(ref);
    type = var_table[var_resolve_slot(var_newest_slot(ref.name))].type;
    if (type == VT_SCREEN || type == VAR_ARRAY) err_raise(ERR_NEED_STRING);
  }
  ValueSlot v{};
  var_fetch_ref(v, ref);
  val_int_to_num(v);
  if (type == VT_INTEGER) var_store_ref(v, ref);  // a number with 0 decimals from now on
  uint8_t* arg = module_memory() + MODULE_ARG_LINEAR;
  std::memset(arg, 0, MODULE_ARG_SIZE);
  switch (v.type) {
    case VT_CHAR: std::memcpy(arg, v.text, v.info); break;
    case VT_LOGICAL: arg[0] = v.info ? 1 : 0; break;
    case VT_NUMBER:
    case VT_DATE: std::memcpy(arg, &v.real, sizeof v.real); break;
    default: err_raise(ERR_NEED_STRING);
  }
  prog_call_module(s.entry, ARG_FAR);
  switch (v.type) {
    case VT_CHAR: std::memcpy(v.text, arg, v.info); break;
    case VT_LOGICAL: v.info = (arg[0] | arg[1]) ? 1 : 0; break;
    default: std::memcpy(&v.real, arg, sizeof v.real); break;
  }
  var_store_ref(v, ref);
}

}  // namespace

void module_base_name(const char* file_name, char* out) {
  char base_ext[FILE_NAME_SIZE];
  fname_split(file_name, base_ext, nullptr, nullptr, nullptr);
  cut_name(base_ext);
  std::strcpy(out, base_ext);
}

int prog_find_module(char* name) {
  cut_name(name);
  for (int i = 0; i < MAX_MODULES; ++i) {
    const ModuleSlot& s = module_slots[size_t(i)];
    if (s.block && std::strcmp(s.name, name) == 0) return i;
  }
  return -1;
}

void prog_align_paragraph(uint32_t address, uint32_t& result) {
  uint32_t seg = (address >> 16) + ((address & 0xFFFF) + 15) / 16;
  result = (seg & 0xFFFF) << 16;
}

void prog_call_module(uint32_t entry, uint32_t argument) {
  for (const ModuleSlot& s : module_slots)
    if (s.block && s.entry == entry) return module_run(s.block, s.size, argument);
  err_raise(ERR_MODULE_NOT_LOADED);
}

void module_reset() {
  for (ModuleSlot& s : module_slots) {
    if (s.block) std::memset(module_memory() + s.block, 0, s.size);
    s = ModuleSlot{};
  }
}

void cmd_load() {
  char name[FILE_NAME_SIZE];
  read_name(name);
  int file = fname_open(name, "BIN", FILE_READ_ONLY);
  if (file < 0) err_raise(ERR_FILE_OPEN);
  FileCloser closer{file, fname_open_hit == 0};
  char base[FILE_NAME_SIZE];
  module_base_name(name, base);
  if (prog_find_module(base) >= 0) err_raise(ERR_MODULE_ALREADY_LOADED);
  ModuleSlot* slot = nullptr;
  for (ModuleSlot& s : module_slots)
    if (!s.block && !slot) slot = &s;
  if (!slot) err_raise(ERR_TOO_MANY_MODULES);
  uint32_t size = file_size(file);
  if (size == 0 || size > MODULE_MAX_IMAGE) err_raise(ERR_MODULE_FILE_SIZE);
  uint32_t at = find_space(size);
  if (!at) err_raise(ERR_MODULE_NO_MEMORY);
  file_seek_direct(file, 0, 0);
  if (file_read_direct(file, module_memory() + at, size) != size) err_raise(ERR_FILE_READ);
  std::strcpy(slot->name, base);
  slot->block = at;
  slot->entry = far_of(at);
  slot->size = size;
}

void module_release(const char* name) {
  char base[FILE_NAME_SIZE];
  typed_base_name(name, base);
  int n = prog_find_module(base);
  if (n < 0) return;
  ModuleSlot& s = module_slots[size_t(n)];
  std::memset(module_memory() + s.block, 0, s.size);
  s = ModuleSlot{};
}

void cmd_call() {
  char typed[FILE_NAME_SIZE], base[FILE_NAME_SIZE];
  read_name(typed);
  typed_base_name(typed, base);
  int n = prog_find_module(base);
  if (n < 0) err_raise(ERR_MODULE_NOT_LOADED);
  ModuleSlot s = module_slots[size_t(n)];
  if (code_take(KW_WITH)) {
    if (code_peek() == CODE_EXPR_BEGIN) call_with_text(s);
    else call_with_variable(s);
  } else {
    prog_call_module(s.entry, 0);
  }
  mem_ems_map();
}
