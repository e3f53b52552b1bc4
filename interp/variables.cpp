// Memory variables and arrays: the variable table, scoping by DO level,
// arrays and references, releases, and the string heap.
#include "interp/variables.h"

#include <algorithm>
#include <memory>

#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "services/number_format.h"
#include "interp/references.h"
#include "interp/startup.h"
#include "platform/bios.h"

VariableSlot* var_table = nullptr;
int var_capacity = 0;
VariableSlot* var_current_table = nullptr;
MemHandle var_current_block = 0;
// Publics fill the table from index 0 upward and privates from the end downward. This is the end
// of the public region, released slots inside it included.
int var_public_count = 0;
// Lowest released public slot, or -1. The free slots are chained through their link fields by
// plain index.
int var_public_free = -1;
// Lowest index of the private region; it equals var_capacity when there are no privates. The slots
// between var_public_count and this index are the room left for new variables.
int var_private_base = 0;
bool level_privates = false;

uint8_t* var_heap = nullptr;
int var_heap_size = 0;
// Data offset of the lowest free block, 0 when the heap is full. No block can have data offset 0,
// since four header bytes precede the data.
uint16_t var_heap_free_head = 0;

namespace {

// Ends the public free list. Zero cannot do so, because that list holds plain indexes and slot 0
// is a valid member; name chains hold index + 1 and do end with 0.
constexpr uint16_t NO_LINK = 0xFFFF;

// These own the memory; var_table and var_heap are plain pointers into them, set together in
// var_init.
std::unique_ptr<VariableSlot[]> table_store;
std::unique_ptr<uint8_t[]> heap_store;

// --- heap words -------------------------------------------------------------

uint16_t get16(int pos) { return static_cast<uint16_t>(var_heap[pos] | (var_heap[pos + 1] << 8)); }
// Words are written bytewise, low byte first, because heap blocks may start at odd offsets: the
// empty text takes a block of 7 bytes.
void put16(int pos, uint16_t w) {
  var_heap[pos] = static_cast<uint8_t>(w);
  var_heap[pos + 1] = static_cast<uint8_t>(w >> 8);
}
// The owner-block word sits in a used block's last two bytes.
int owner_block_pos(uint16_t x) { return x + var_heap_size_of(x) - 6; }

// --- tables -------------------------------------------------------------------

VariableSlot* element_block(MemHandle h) { return reinterpret_cast<VariableSlot*>(mem_deref(h)); }

// The table a heap block's owner lives in.
VariableSlot* owner_table(uint16_t owner_block) {
  // Block 0 stands for the variable table itself; any other value is the handle of an array's
  // element block.
  return owner_block ? element_block(owner_block) : var_table;
}

void ensure_ready() {
  if (!var_table) var_make_ready();
}

// Level 0 is the state outside any program (do_level -1). The mask leaves bit 0x80 free for the
// flag kept beside the level in hidden.
int current_level() { return (do_level + 1) & 0x7F; }

// Clearing the offset keeps a second call from freeing the same block again.
void free_text(VariableSlot& s) {
  uint16_t x = slot_word3(s);
  if (x) var_heap_free(x);
  slot_set_word3(s, 0);
}

void free_screen(VariableSlot& s) {
  uint16_t h = slot_word3(s);
  if (h) mem_free(h);
  slot_set_word3(s, 0);
}

// Frees what the slot holds besides its value (text, screen, array).
void free_contents(VariableSlot& s, int index_in_table) {
  switch (s.type) {
    case VT_CHAR: free_text(s); break;
    case VT_SCREEN: free_screen(s); break;
    case VAR_ARRAY: var_free_array(index_in_table + 1); break;
    default: break;
  }
}

// The slot a reference chain ends on; the chain cannot be longer than the
// table.
int follow(int index) {
  // Reference slots hold a plain table index in word 3. The step limit turns a ring of references
  // into an error instead of an endless loop.
  for (int steps = 0; var_table[index].type == VAR_REFERENCE; ++steps) {
    int next = slot_word3(var_table[index]);
    if (steps > var_capacity || next >= var_capacity) err_raise(ERR_INVALID_OPERATION);
    index = next;
  }
  return index;
}

// The standard width is 10 places plus the decimals and their point: 2 decimals give 10 + 2 + 1 =
// 13, none give 10. Only a number with an exponent of 33 or more can keep a larger width of its
// own.
void store_number_width(VariableSlot& s, const ValueSlot& v) {
  int d = v.info;
  int standard = 10 + d + (d > 0 ? 1 : 0);
  int w = num_exponent(v.real) < 33 ? standard : std::max<int>(v.width, standard);
  s.width = static_cast<uint8_t>(std::min(w, 255));
}

// Stores a text into slot index of the table behind block (0: var_table).
void store_text(int index, MemHandle block, const ValueSlot& v) {
  auto slot = [&]() -> VariableSlot& { return (block ? element_block(block) : var_table)[index]; };
  int length = std::min<int>(v.info, 255);
  VariableSlot& s = slot();
  if (s.type != VT_CHAR) {
    if (s.type == VT_SCREEN) free_screen(s);
    s.type = VT_CHAR;
    slot_set_word3(s, 0);
  } else if (s.info != length) {
    free_text(s);
  }
  uint16_t x = slot_word3(s);
  if (!x) {
    // The extra byte is the closing zero, so even an empty text owns a block.
    x = var_heap_alloc(length + 1);
    if (!x) {
      var_heap_compact();
      x = var_heap_alloc(length + 1);
    }
    // The old text is already gone here, so the slot is made a valid logical false before the
    // error leaves it behind.
    if (!x) {
      VariableSlot& t = slot();
      t.type = VT_LOGICAL;
      t.info = 0;
      t.value = 0;
      err_raise(ERR_NO_STRING_SPACE);
    }
  }
  VariableSlot& t = slot();
  slot_set_word3(t, x);
  // A used block names its owner so that compaction can find the slot to mend: the slot index goes
  // in front, where a free block keeps its next link, and the table's handle in the last two
  // bytes.
  put16(x - 4, static_cast<uint16_t>(index));
  std::memcpy(var_heap + x, v.text, static_cast<size_t>(length));
  var_heap[x + length] = 0;
  t.info = static_cast<uint16_t>(length);
  put16(owner_block_pos(x), block);
}

// A saved screen: the block is allocated before the old text goes, so a
// failed allocation keeps the old value.
void store_screen(int index, MemHandle block, ValueSlot& v) {
  auto slot = [&]() -> VariableSlot& { return (block ? element_block(block) : var_table)[index]; };
  v.width = VAR_SCREEN_BYTES;
  MemHandle h;
  if (slot().type == VT_SCREEN && slot_word3(slot())) {
    h = slot_word3(slot());
  } else {
    h = mem_alloc(VAR_SCREEN_BYTES, MEM_CLASS_BUFFER);
    if (!h) err_raise(ERR_NO_MEMORY);
    VariableSlot& s = slot();  // the allocation may have moved the element block
    if (s.type == VT_CHAR) free_text(s);
    s.type = VT_SCREEN;
    slot_set_word3(s, h);
  }
  // The caller's value is changed as well: it receives the handle of the block, which the variable
  // goes on owning.
  v.integer = h;
  if (v.info) std::memcpy(mem_deref(h), bios_video, VAR_SCREEN_BYTES);
}

// Whatever the slot held besides its value is freed before the type changes, since the type tells
// what word 3 refers to. Values of other types are ignored and leave the slot as it was. Array
// slots are not handled here; var_store_slot sends those to store_array.
void store_single(int index, MemHandle block, ValueSlot& v) {
  VariableSlot* table = block ? element_block(block) : var_table;
  VariableSlot& s = table[index];
  switch (v.type) {
    case VT_NUMBER:
    case VT_DATE:
    case VT_LOGICAL:
      if (v.type == VT_NUMBER) store_number_width(s, v);
      if (s.type == VT_CHAR) free_text(s);
      if (s.type == VT_SCREEN) free_screen(s);
      s.type = v.type;
      // The truth value of a logical is held in info; the value field is just cleared.
      if (v.type != VT_LOGICAL) slot_set_double(s, v.real);
      else s.value = 0;
      s.info = v.info;
      break;
    case VT_INTEGER:
      s.width = 10;
      if (s.type == VT_CHAR) free_text(s);
      if (s.type == VT_SCREEN) free_screen(s);
      s.type = VT_INTEGER;
      s.value = 0;
      slot_set_int(s, v.integer);
      s.info = 0;  // an I value has no decimals
      break;
    case VT_SCREEN: store_screen(index, block, v); break;
    case VT_CHAR: store_text(index, block, v); break;
    default: break;
  }
}

// Assigning to an array without subscripts stores the value into each element. Texts and screens
// get a separate block per element.
void store_array(int array_index, ValueSlot& v) {
  MemHandle block = slot_word3(var_table[array_index]);
  int count = slot_word(var_table[array_index], 0);
  ElementTableScope scope(block);
  for (int i = 0; i < count; ++i) store_single(i, block, v);
}

void load_from(const VariableSlot& s, ValueSlot& v) {
  v.type = s.type;
  v.info = s.info;
  switch (s.type) {
    case VT_CHAR: {
      // The text is copied out and closed with a zero, and info is lowered to the length really
      // copied.
      int n = std::min<int>(s.info, MAX_TEXT_LENGTH + 1);
      std::memcpy(v.text, var_heap + slot_word3(s), static_cast<size_t>(n));
      v.text[n] = 0;
      v.info = static_cast<uint16_t>(n);
      break;
    }
    case VT_NUMBER:
      v.width = s.width;
      v.real = slot_double(s);
      break;
    case VT_DATE: v.real = slot_double(s); break;
    case VT_INTEGER:
      v.width = s.width;
      v.integer = slot_int(s);
      break;
    case VT_LOGICAL: break;
    case VT_SCREEN:
      // Only the handle is handed out. The screen block stays the property of the slot, and the
      // value must not free it.
      v.integer = slot_word3(s);
      v.width = VAR_SCREEN_BYTES;
      break;
    default: err_raise(ERR_INVALID_OPERATION);
  }
}

// The array slot a subscripted reference names, checked (129, 224).
int array_for_ref(const VariableRef& ref, int check_hidden) {
  int newest = var_newest_slot(ref.name);
  if (newest < 0) err_raise(ERR_VARIABLE_NOT_FOUND);
  if (check_hidden && var_table[newest].hidden) err_raise(ERR_VARIABLE_NOT_FOUND);
  int a = follow(newest);
  if (var_table[a].type != VAR_ARRAY) err_raise(ERR_BAD_SUBSCRIPT);
  return a;
}

// Element position (from 1) of a subscripted reference, checked (224, 234).
int element_position(int array_index, const VariableRef& ref) {
  const VariableSlot& a = var_table[array_index];
  int position = ref.subscript1;
  // Elements lie row by row: in a 3 by 4 array, (2,3) is (2 - 1) * 4 + 3 = position 7. A single
  // subscript counts straight through the elements of either kind of array, but two subscripts
  // need an array with columns.
  if (ref.subscripts == 2) {
    if (slot_word(a, 2) == 0) err_raise(ERR_BAD_SUBSCRIPT);
    position = (ref.subscript1 - 1) * slot_word(a, 2) + ref.subscript2;
  }
  if (position < 1 || position > slot_word(a, 0)) err_raise(ERR_SUBSCRIPT_RANGE);
  return position;
}

// Inserts a released public slot into the free list in index order.
void public_free_insert(int index) {
  if (var_public_free < 0 || index < var_public_free) {
    var_table[index].link = var_public_free < 0 ? NO_LINK : static_cast<uint16_t>(var_public_free);
    var_public_free = index;
    return;
  }
  // Walks to the last free slot below index. With 2 and 5 free, inserting 4 gives 2, 4, 5, so
  // var_new_slot reuses the lowest slot first.
  int p = var_public_free;
  while (var_table[p].link != NO_LINK && var_table[p].link < index) p = var_table[p].link;
  var_table[index].link = var_table[p].link;
  var_table[p].link = static_cast<uint16_t>(index);
}

// The slot must be the newest of its name, because unlinking simply makes the next older one the
// head of the chain. Releasing a reference also uncovers the slot it pointed to.
void release_slot(int name, int index) {
  VariableSlot& s = var_table[index];
  name_table[name].first_slot = s.link;
  free_contents(s, index);
  if (s.type == VAR_REFERENCE) {
    int target = slot_word3(s);
    if (target < var_capacity) var_table[target].hidden = 0;
  }
  s = VariableSlot{};
  // Only public slots go on a free list. A released private leaves a hole that is reclaimed when
  // var_release_level passes over it or the table is compacted.
  if (index < var_public_count) public_free_insert(index);
}

// Drops hiding done by levels deeper than the given one, so the variables of the callers become
// visible again. The gap between the two regions is skipped.
void clear_hidden_above(int level) {
  auto clear = [&](int i) {
    if (var_table[i].hidden && (var_table[i].hidden & 0x7F) > level) var_table[i].hidden = 0;
  };
  for (int i = 0; i < var_public_count; ++i) clear(i);
  for (int i = var_private_base; i < var_capacity; ++i) clear(i);
}

}  // namespace

// --- start-up -------------------------------------------------------------------

// The table and heap come to life at their first use, sized by MVCOUNT and
// MVARSIZ of config.vn (read by then), or by the start values.
void var_make_ready() {
  if (var_table) return;
  int capacity = startup_config.mvcount > 0 ? startup_config.mvcount : VAR_DEFAULT_CAPACITY;
  int heap = startup_config.mvarsiz > 0 ? startup_config.mvarsiz : VAR_DEFAULT_HEAP;
  var_init(capacity, heap);
}

void var_init(int capacity, int heap_size) {
  capacity = std::clamp(capacity, 1, VAR_MAX_CAPACITY);
  heap_size = std::clamp(heap_size, 16, VAR_MAX_HEAP);
  table_store = std::make_unique<VariableSlot[]>(static_cast<size_t>(capacity));
  heap_store = std::make_unique<uint8_t[]>(static_cast<size_t>(heap_size) + 4);
  var_table = table_store.get();
  var_capacity = capacity;
  var_heap = heap_store.get();
  var_heap_size = heap_size;
  var_current_table = var_table;
  var_current_block = 0;
  level_privates = false;
  // Also empties both table regions, so it has to run after var_capacity is set.
  var_heap_init();
}

// While a scope is open, slot indexes mean elements of this block instead of variables.
ElementTableScope::ElementTableScope(MemHandle block) {
  var_current_block = block;
  var_current_table = element_block(block);
}
// Goes back to the variable table, not to an enclosing scope, so scopes must not be nested.
ElementTableScope::~ElementTableScope() {
  var_current_block = 0;
  var_current_table = var_table;
}

// --- lookups ---------------------------------------------------------------------

int var_resolve_slot(int index) { return follow(index); }

// Publics count as level 0, below the levels from 1 up that privates carry.
int var_owner_level(const VariableSlot& s) { return (s.owner & VAR_PUBLIC) ? 0 : s.owner & 0x7F; }

// Returns the element count, or 0 when the name has no visible array. Columns is 0 for an array of
// one dimension.
int var_array_info(int name_id, int& columns) {
  columns = 0;
  int newest = var_newest_slot(name_id);
  if (newest < 0 || var_table[newest].hidden) return 0;
  int a = follow(newest);
  if (var_table[a].type != VAR_ARRAY) return 0;
  columns = slot_word(var_table[a], 2);
  return slot_word(var_table[a], 0);
}

void var_load_element(int name_id, int position, ValueSlot& value) {
  int columns = 0;
  int count = var_array_info(name_id, columns);
  // In collect-errors mode the error is recorded and the element not read.
  if (count == 0) return expr_error(ERR_BAD_SUBSCRIPT);
  if (position < 1 || position > count) return expr_error(ERR_SUBSCRIPT_RANGE);
  int a = follow(var_newest_slot(name_id));
  ElementTableScope scope(slot_word3(var_table[a]));
  var_load_slot_raw(position, value, 1);
}

// --- stores and loads ------------------------------------------------------------

void var_store_slot(int index, ValueSlot& value) {
  ensure_ready();
  MemHandle block = var_current_block;
  if (!block) {
    index = follow(index);
    if (var_table[index].type == VAR_ARRAY) {
      store_array(index, value);
      return;
    }
  }
  if (block) {
    // The element's own array supplies the owner block.
    VariableSlot& e = element_block(block)[index];
    block = slot_word3(var_table[e.link]);
  }
  store_single(index, block, value);
}

void var_load_slot_raw(int index, ValueSlot& value, int check_hidden) {
  ensure_ready();
  value.width = 0;
  // Inside an element scope this is the element itself and nothing is followed. Otherwise the
  // named slot is tested for hiding first, then its reference chain is resolved.
  const VariableSlot* s = &var_current_table[index - 1];
  if (check_hidden && s->hidden) err_raise(ERR_VARIABLE_NOT_FOUND);
  if (!var_current_block) {
    int i = follow(index - 1);
    s = &var_table[i];
    if (s->type == VAR_ARRAY) {
      const VariableSlot* elements = element_block(slot_word3(*s));
      // An array named without subscripts reads as its first element.
      load_from(elements[0], value);
      return;
    }
  }
  load_from(*s, value);
}

void var_load_slot(int index, ValueSlot& value, int check_hidden) {
  var_load_slot_raw(index, value, check_hidden);
  if (value.type == VT_INTEGER) val_int_to_num(value);
}

void var_assign_by_name(int name, ValueSlot& value, int check_hidden) {
  int target = var_newest_slot(name);
  // A hidden variable is not overwritten: a new slot is put in front of it in the name's chain.
  // This is how the first assignment after PRIVATE creates the private variable.
  if (target < 0 || (check_hidden && var_table[target].hidden)) target = var_new_slot_checked(name, 0);
  var_store_slot(target, value);
}

void var_assign(ValueSlot& value, const VariableRef& ref, int check_hidden) {
  if (ref.subscripts == 0) {
    var_assign_by_name(ref.name, value, check_hidden);
    return;
  }
  int a = array_for_ref(ref, check_hidden);
  int position = element_position(a, ref);
  ElementTableScope scope(slot_word3(var_table[a]));
  // The position counts from 1 but var_store_slot from 0; var_fetch passes its position unchanged
  // because var_load_slot counts from 1.
  var_store_slot(position - 1, value);
}

void var_fetch(ValueSlot& value, const VariableRef& ref, int check_hidden) {
  if (ref.subscripts == 0) {
    int newest = var_newest_slot(ref.name);
    if (newest < 0) err_raise(ERR_VARIABLE_NOT_FOUND);
    var_load_slot(newest + 1, value, check_hidden);
    return;
  }
  int a = array_for_ref(ref, check_hidden);
  int position = element_position(a, ref);
  ElementTableScope scope(slot_word3(var_table[a]));
  var_load_slot(position, value, 0);
}

// --- declarations ------------------------------------------------------------------

int var_new_slot(int name, int is_public) {
  ensure_ready();
  uint8_t owner = VAR_PUBLIC;
  if (!is_public) {
    owner = static_cast<uint8_t>(current_level());
    // Outside any program there is no level to own a private, so the variable becomes public.
    if (owner == 0) owner = VAR_PUBLIC;
  }
  int index = -1;
  if (owner == VAR_PUBLIC) {
    if (var_public_free >= 0) {
      index = var_public_free;
      uint16_t next = var_table[index].link;
      var_public_free = next == NO_LINK ? -1 : next;
    } else if (var_public_count < var_private_base || var_table_compact()) {
      index = var_public_count++;
    }
  } else if (var_public_count < var_private_base || var_table_compact()) {
    index = --var_private_base;
  }
  if (index < 0) return -1;
  VariableSlot& s = var_table[index];
  s = VariableSlot{};
  s.owner = owner;
  s.link = name_table[name].first_slot;
  name_table[name].first_slot = static_cast<uint16_t>(index + 1);
  s.name = static_cast<uint16_t>(name);
  if (!is_public) level_privates = true;
  return index;
}

int var_new_slot_checked(int name, int is_public) {
  int index = var_new_slot(name, is_public);
  if (index < 0) err_raise(ERR_TOO_MANY_VARIABLES);
  return index;
}

int var_create_array(VariableRef& ref, int is_public) {
  // Dimensions may come from files: the product is taken wide and a zero
  // dimension is refused like an oversize one.
  if (ref.subscripts < 2) ref.subscript2 = 1;
  uint64_t count = static_cast<uint64_t>(ref.subscript1) * ref.subscript2;
  if (count == 0 || count > MAX_ARRAY_ELEMENTS) err_raise(ERR_TOO_MANY_VARIABLES);
  // The block comes before the slot, so running out of memory leaves the name and the table
  // untouched.
  MemHandle block = mem_alloc(static_cast<uint16_t>(count * sizeof(VariableSlot)), MEM_CLASS_BUFFER);
  if (!block) err_raise(ERR_NO_MEMORY);
  int index = var_new_slot(ref.name, is_public);
  if (index < 0) {
    mem_free(block);
    err_raise(ERR_TOO_MANY_VARIABLES);
  }
  VariableSlot& a = var_table[index];
  a.type = VAR_ARRAY;
  slot_set_word(a, 0, static_cast<uint16_t>(count));
  slot_set_word(a, 1, ref.subscript1);
  // Zero columns mark an array of one dimension, which element_position uses to refuse a second
  // subscript.
  slot_set_word(a, 2, ref.subscripts == 2 ? ref.subscript2 : 0);
  slot_set_word3(a, block);
  VariableSlot* elements = element_block(block);
  for (uint64_t i = 0; i < count; ++i) {
    elements[i] = VariableSlot{};
    elements[i].type = VT_LOGICAL;
    // An element's link names the slot of its array, not an older variable. var_store_slot goes
    // through it to the element block, so moving the array slot must rewrite it in every element.
    elements[i].link = static_cast<uint16_t>(index);
  }
  return index;
}

void var_hide_for_private(int name) {
  if (do_level < 0) return;
  int newest = var_newest_slot(name);
  if (newest < 0) return;
  level_privates = true;
  // The level that hid the variable is recorded with bit 0x80 set: level 2 gives 0x82. A variable
  // already hidden keeps its first mark, so it stays hidden until that outer level ends.
  if (!var_table[newest].hidden) var_table[newest].hidden = static_cast<uint8_t>(current_level() | 0x80);
}

void var_create_public(VariableRef& ref) {
  if (ref.subscripts) {
    var_create_array(ref, 1);
    return;
  }
  int index = var_new_slot_checked(ref.name, 1);
  char text[NAME_TEXT_LENGTH + 1];
  name_text(ref.name, text);
  VariableSlot& s = var_table[index];
  s.type = VT_LOGICAL;
  // A new public starts as logical false, except the one named QUB, which starts true.
  s.info = std::strcmp(text, "QUB") == 0 ? 1 : 0;
}

int var_match_skeleton(const char* name, const char* skeleton) {
  while (*skeleton && *name && (*skeleton == *name || *skeleton == '?')) {
    ++skeleton;
    ++name;
  }
  while (*skeleton == '?') ++skeleton;
  return (*name == *skeleton || *skeleton == '*') ? 1 : 0;
}

// --- releases ------------------------------------------------------------------------

void var_free_array(int index) {
  VariableSlot& a = var_table[index - 1];
  MemHandle block = slot_word3(a);
  if (!block) return;
  int count = slot_word(a, 0);
  for (int i = 0; i < count; ++i) {
    VariableSlot& e = element_block(block)[i];
    if (e.type == VT_CHAR) free_text(e);
    else if (e.type == VT_SCREEN) free_screen(e);
  }
  mem_free(block);
  slot_set_word3(a, 0);
}

int var_release_name(int name, int returning, int ignore_owner) {
  int index = var_newest_slot(name);
  if (index < 0) return 0;
  int level = current_level();
  // Privates of levels above m are released. With do_level 2 the level is 3: RELEASE gets m = 2
  // and takes the running program's own variables, while a return gets m = 3 and takes only those
  // of deeper levels.
  int m = (do_level < 0 || returning) ? level : level - 1;
  int released = 0;
  while (index >= 0) {
    VariableSlot& s = var_table[index];
    // Walking from newest to oldest, the release stops at a variable hidden by this level or an
    // outer one. Hiding by a deeper level has lapsed and is cleared.
    if (s.hidden) {
      if ((s.hidden & 0x7F) <= level) break;
      s.hidden = 0;
    }
    bool go;
    // Publics go with ignore_owner set, or else only outside any program and not on a return.
    if (ignore_owner) go = true;
    else if (s.owner & VAR_PUBLIC) go = do_level < 0 && !returning;
    else go = (s.owner & 0x7F) > m;
    if (!go) break;
    int older = s.link ? s.link - 1 : -1;
    release_slot(name, index);
    released = 1;
    index = older;
  }
  return released;
}

// Newer privates lie at lower indexes, so the walk upward from var_private_base meets the deepest
// levels first and stops at the first slot whose name has nothing to release.
void var_release_level() {
  ensure_ready();
  int released = 0;
  while (var_private_base < var_capacity) {
    VariableSlot& s = var_table[var_private_base];
    if (s.type != VAR_FREE) {
      if (!var_release_name(s.name, 1, 0)) break;
      released = 1;
      // Releasing by name starts with the newest slot, which need not be this one. If this one is
      // still in use, it is tried again; each retry follows a release, so the loop ends.
      if (var_table[var_private_base].type != VAR_FREE) continue;
    }
    ++var_private_base;
  }
  if (released) name_collect_garbage();
  clear_hidden_above(current_level());
}

void var_release_all() {
  ensure_ready();
  for (int name = 0; name < MAX_VARIABLE_NAMES; ++name)
    if (name_table[name].first_slot) var_release_name(name, 0, 1);
  name_collect_garbage();
}

// Texts of plain variables are not freed one by one, because the whole heap is rebuilt. Screens
// and arrays live in memory blocks of their own and must be freed first, while the region bounds
// that var_heap_init resets still cover them.
void var_clear_all() {
  ensure_ready();
  auto clear = [](int i) {
    VariableSlot& s = var_table[i];
    if (s.type == VT_SCREEN) free_screen(s);
    if (s.type == VAR_ARRAY) var_free_array(i + 1);
    s = VariableSlot{};
  };
  for (int i = 0; i < var_public_count; ++i) clear(i);
  for (int i = var_private_base; i < var_capacity; ++i) clear(i);
  var_heap_init();
  for (auto& e : name_table) e.first_slot = 0;
  name_collect_garbage();
}

// --- table compaction ------------------------------------------------------------------

namespace {

// Moves a slot and mends what points at it, except reference slots.
void move_slot_keep_references(int from, int to) {
  VariableSlot& s = var_table[to];
  s = var_table[from];
  var_table[from] = VariableSlot{};
  // The text block carries its owner's index and must learn the new one, or compaction of the heap
  // would later update the wrong slot.
  if (s.type == VT_CHAR && slot_word3(s)) put16(slot_word3(s) - 4, static_cast<uint16_t>(to));
  if (s.type == VAR_ARRAY && slot_word3(s)) {
    VariableSlot* elements = element_block(slot_word3(s));
    for (int i = 0; i < slot_word(s, 0); ++i) elements[i].link = static_cast<uint16_t>(to);
  }
  // The link that led to from.
  NameEntry& e = name_table[s.name];
  if (e.first_slot == from + 1) {
    e.first_slot = static_cast<uint16_t>(to + 1);
    return;
  }
  // The slot is not the newest of its name, so the chain is walked to the newer slot that links to
  // it. Links hold index + 1, hence the comparison with from + 1.
  for (int i = e.first_slot - 1; i >= 0 && var_table[i].link; i = var_table[i].link - 1) {
    if (var_table[i].link == from + 1) {
      var_table[i].link = static_cast<uint16_t>(to + 1);
      return;
    }
  }
}

bool any_reference() {
  for (int i = 0; i < var_public_count; ++i)
    if (var_table[i].type == VAR_REFERENCE) return true;
  for (int i = var_private_base; i < var_capacity; ++i)
    if (var_table[i].type == VAR_REFERENCE) return true;
  return false;
}

}  // namespace

void var_move_slot(int from, int to, int /*public_region*/) {
  if (from == to) return;
  move_slot_keep_references(from, to);
  // References hold the plain index of their target, and several may share one, so both regions
  // are scanned to the end.
  auto retarget = [&](int i) {
    if (var_table[i].type == VAR_REFERENCE && slot_word3(var_table[i]) == from)
      slot_set_word3(var_table[i], static_cast<uint16_t>(to));
  };
  for (int i = 0; i < var_public_count; ++i) retarget(i);
  for (int i = var_private_base; i < var_capacity; ++i) retarget(i);
}

int var_table_compact() {
  // Without reference slots nothing needs the table-wide retarget scan.
  bool references = any_reference();
  auto move = [references](int from, int to, int region) {
    if (from == to) return;
    if (references) var_move_slot(from, to, region);
    else move_slot_keep_references(from, to);
  };
  // The public region has holes only when its free list is not empty. Its slots are packed
  // downward in rising order, so a destination is always free or the slot itself.
  if (var_public_free >= 0) {
    int used = 0;
    int limit = var_public_count;
    for (int i = 0; i < limit; ++i) {
      if (var_table[i].type == VAR_FREE) continue;
      move(i, used, 1);
      ++used;
    }
    // The count is lowered only after the loop, so the reference scan in var_move_slot still
    // covers slots not yet moved.
    var_public_free = -1;
    var_public_count = used;
  }
  // Privates are packed toward the end, from the highest index down, which keeps newer ones at
  // lower indexes as var_release_level needs. With 6 to 9 in use except 8, slot 7 goes to 8, 6 to
  // 7, and the base becomes 7.
  int top = var_capacity;
  for (int i = var_capacity - 1; i >= var_private_base; --i) {
    if (var_table[i].type == VAR_FREE) continue;
    move(i, --top, 0);
  }
  var_private_base = top;
  return var_public_count < var_private_base ? 1 : 0;
}

// --- string heap -----------------------------------------------------------------------

void var_heap_set_next(uint16_t x, uint16_t next) { put16(x - 4, next); }
void var_heap_set_size(uint16_t x, uint16_t size) { put16(x - 2, size); }
void var_heap_set_prev(uint16_t x, uint16_t prev) { put16(x, prev); }
uint16_t var_heap_next(uint16_t x) { return get16(x - 4); }
uint16_t var_heap_size_of(uint16_t x) { return get16(x - 2); }
uint16_t var_heap_prev(uint16_t x) { return get16(x); }

// Makes the whole heap one free block linked to itself and empties both table regions, since no
// slot may keep an offset into the old heap.
void var_heap_init() {
  var_heap_free_head = 4;
  var_heap_set_next(4, 4);
  var_heap_set_prev(4, 4);
  var_heap_set_size(4, static_cast<uint16_t>(var_heap_size));
  var_public_count = 0;
  var_public_free = -1;
  var_private_base = var_capacity;
}

// Takes the first block that fits, or returns 0. The 6 extra bytes are the header and the
// owner-block word: "ABC" asks for 4 with its zero and needs 10. The caller must fill in both
// owner words.
uint16_t var_heap_alloc(int n) {
  int need = n + 6;
  if (!var_heap_free_head) return 0;
  uint16_t x = var_heap_free_head;
  do {
    if (var_heap_size_of(x) >= need) {
      var_heap_take(x, need);
      return x;
    }
    x = var_heap_next(x);
  } while (x != var_heap_free_head);
  return 0;
}

void var_heap_take(uint16_t x, int need) {
  int size = var_heap_size_of(x);
  uint16_t next = var_heap_next(x);
  uint16_t prev = var_heap_prev(x);
  bool alone = next == x;
  // A remainder of 6 bytes or less is not split off: 19 bytes for a need of 13 are given out
  // whole, while 20 leave a free block of 7. The size word keeps the full 19, so the owner-block
  // word sits at the true end of the block.
  if (size - need <= 6) {
    if (alone) {
      var_heap_free_head = 0;
    } else {
      var_heap_set_next(prev, next);
      var_heap_set_prev(next, prev);
      if (var_heap_free_head == x) var_heap_free_head = next;
    }
    return;
  }
  uint16_t y = static_cast<uint16_t>(x + need);
  var_heap_set_size(y, static_cast<uint16_t>(size - need));
  var_heap_set_size(x, static_cast<uint16_t>(need));
  if (alone) {
    var_heap_set_next(y, y);
    var_heap_set_prev(y, y);
  } else {
    var_heap_set_next(y, next);
    var_heap_set_prev(y, prev);
    var_heap_set_next(prev, y);
    var_heap_set_prev(next, y);
  }
  // The remainder takes the old block's place in the ring, which therefore stays in address order.
  if (var_heap_free_head == x) var_heap_free_head = y;
}

void var_heap_link(uint16_t x, uint16_t before) {
  uint16_t prev = var_heap_prev(before);
  var_heap_set_next(x, before);
  var_heap_set_prev(x, prev);
  var_heap_set_next(prev, x);
  var_heap_set_prev(before, x);
}

// Keeps the free ring in rising address order with the lowest block as head. Merging with
// neighbours and the single pass of var_heap_compact both depend on that order.
void var_heap_free(uint16_t x) {
  if (!var_heap_free_head) {
    var_heap_set_next(x, x);
    var_heap_set_prev(x, x);
    var_heap_free_head = x;
    return;
  }
  uint16_t above = var_heap_free_head;
  do {
    if (above > x) break;
    above = var_heap_next(above);
  } while (above != var_heap_free_head);
  var_heap_link(x, above);  // before the first above, or before the head (at the end)
  if (x < var_heap_free_head) var_heap_free_head = x;
  uint16_t next = var_heap_next(x);
  // Blocks merge only when one ends exactly where the other begins. The ring's wrap from the
  // highest block to the lowest cannot pass this test.
  if (next != x && x + var_heap_size_of(x) == next) {
    var_heap_set_size(x, static_cast<uint16_t>(var_heap_size_of(x) + var_heap_size_of(next)));
    uint16_t after = var_heap_next(next);
    var_heap_set_next(x, after);
    var_heap_set_prev(after, x);
    if (var_heap_free_head == next) var_heap_free_head = x;
  }
  uint16_t prev = var_heap_prev(x);
  if (prev != x && prev + var_heap_size_of(prev) == x) {
    var_heap_set_size(prev, static_cast<uint16_t>(var_heap_size_of(prev) + var_heap_size_of(x)));
    uint16_t after = var_heap_next(x);
    var_heap_set_next(prev, after);
    var_heap_set_prev(after, prev);
    if (var_heap_free_head == x) var_heap_free_head = prev;
  }
}

void var_heap_move_string(uint16_t from, uint16_t to) {
  // The owner words are read before anything moves, because the destination may overlap the source
  // and overwrite its size or trailer.
  uint16_t block = get16(owner_block_pos(from));
  uint16_t owner = get16(from - 4);
  VariableSlot& s = owner_table(block)[owner];
  int n = s.info;
  // Moves header, text and closing zero (4 + n + 1 bytes). The trailer is written anew behind
  // them, so spare bytes the block had are given up and its size becomes n + 7.
  if (to != from) std::memmove(var_heap + to - 4, var_heap + from - 4, static_cast<size_t>(n) + 5);
  var_heap_set_size(to, static_cast<uint16_t>(n + 7));
  put16(to + n + 1, block);
  slot_set_word3(s, to);
}

// Slides the used blocks down in address order, mending their owners, and leaves one free block at
// the end. Free blocks carry no mark of their own; they are recognised by following the ring in
// step with the walk.
void var_heap_compact() {
  int end = var_heap_size + 4;  // data offset just past the heap
  uint16_t expect = var_heap_free_head;
  bool ring_done = expect == 0;
  int dest = 4;
  int last = 0;
  for (int x = 4; x < end;) {
    // Size and ring link are read before the move, which may overwrite this header.
    int size = var_heap_size_of(static_cast<uint16_t>(x));
    if (size <= 0) err_raise(ERR_MEM_ALREADY_FREE);  // heap damage: no block has size 0
    if (!ring_done && x == expect) {
      expect = var_heap_next(expect);
      ring_done = expect == var_heap_free_head;
    } else {
      var_heap_move_string(static_cast<uint16_t>(x), static_cast<uint16_t>(dest));
      last = dest;
      dest += var_heap_size_of(static_cast<uint16_t>(dest));
    }
    x += size;
  }
  int left = end - dest;
  // Fewer than 6 bytes cannot hold a free block's links and size, so they are added to the last
  // text and the heap counts as full.
  if (left < 6) {
    if (last) {
      uint16_t block = get16(owner_block_pos(static_cast<uint16_t>(last)));
      var_heap_set_size(static_cast<uint16_t>(last),
                        static_cast<uint16_t>(var_heap_size_of(static_cast<uint16_t>(last)) + left));
      // The owner-block word moves to the enlarged block's last two bytes.
      put16(owner_block_pos(static_cast<uint16_t>(last)), block);
    }
    var_heap_free_head = 0;
    return;
  }
  uint16_t f = static_cast<uint16_t>(dest);
  var_heap_set_size(f, static_cast<uint16_t>(left));
  var_heap_set_next(f, f);
  var_heap_set_prev(f, f);
  var_heap_free_head = f;
}
