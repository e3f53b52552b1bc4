// Identifier dictionary: the name-id table, its hash chains and free list,
// the name texts in the work file, and the collector of unused ids.
#include "services/dictionary.h"

#include <cstring>

#include "base/error_raise.h"
#include "services/block_cache.h"

namespace {

// Gives each name a small id and finds it again by its text. An id is either on the hash chain of
// its text or on the free list, and both are linked through the same next field of name_table.
// name_lookup moves ids from the free list to a chain; name_release and name_collect_garbage move
// unused ones back. The texts lie apart from the table, in fixed records addressed by id, in the
// work file or in memory_texts.
constexpr std::array<NameEntry, MAX_VARIABLE_NAMES> empty_table() {
  std::array<NameEntry, MAX_VARIABLE_NAMES> t{};
  for (int k = 0; k < MAX_VARIABLE_NAMES; ++k)
    t[k] = NameEntry{0, 0, static_cast<int16_t>(k + 1 < MAX_VARIABLE_NAMES ? k + 1 : -1)};
  return t;
}

constexpr std::array<int16_t, NAME_CHAINS> empty_heads() {
  std::array<int16_t, NAME_CHAINS> h{};
  // The end mark is -1 because 0 is a valid id.
  for (auto& x : h) x = -1;
  return h;
}

// Stand-in for the work file while none is open.
uint8_t memory_texts[MAX_VARIABLE_NAMES * NAME_TEXT_LENGTH];

void write_text(int id, const uint8_t* bytes) {
  uint32_t pos = static_cast<uint32_t>(id) * NAME_TEXT_LENGTH;
  // work_file selects the store on each access, and nothing here copies texts from one to the
  // other, so switching it while names exist changes what their ids read.
  if (work_file >= 0) file_write_at(work_file, pos, bytes, NAME_TEXT_LENGTH);
  else std::memcpy(memory_texts + pos, bytes, NAME_TEXT_LENGTH);
}

void read_text(int id, uint8_t* bytes) {
  uint32_t pos = static_cast<uint32_t>(id) * NAME_TEXT_LENGTH;
  if (work_file >= 0) {
    // A short or failed read yields an empty name instead of a partial one.
    if (file_read_at(work_file, pos, bytes, NAME_TEXT_LENGTH) != NAME_TEXT_LENGTH)
      std::memset(bytes, 0, NAME_TEXT_LENGTH);
  } else {
    std::memcpy(bytes, memory_texts + pos, NAME_TEXT_LENGTH);
  }
}

// OR of every work area's field-name map.
void build_field_map(uint8_t* map) {
  std::memset(map, 0, MAX_VARIABLE_NAMES);
  if (!name_field_map_hook) return;
  for (int area = 0; area <= 10; ++area) {
    int size = 0;
    const uint8_t* m = name_field_map_hook(area, &size);
    if (!m) continue;
    // A larger map is cut off here so that it cannot run past the end of map.
    if (size > MAX_VARIABLE_NAMES) size = MAX_VARIABLE_NAMES;
    for (int i = 0; i < size; ++i) map[i] |= m[i];
  }
}

bool is_field_name(int id) {
  if (!name_field_map_hook) return false;
  for (int area = 0; area <= 10; ++area) {
    int size = 0;
    const uint8_t* m = name_field_map_hook(area, &size);
    if (m && id < size && m[id]) return true;
  }
  return false;
}

bool valid_id(int id) { return id >= 0 && id < MAX_VARIABLE_NAMES; }

// The stored form: at most 10 bytes, zero-padded.
void stored_form(const char* text, uint8_t* out) {
  // out needs one byte more than a stored name, which keeps a full-length name terminated. Longer
  // names are cut: CUSTOMER_NAME and CUSTOMER_NO both become CUSTOMER_N and share one id.
  std::memset(out, 0, NAME_TEXT_LENGTH + 1);
  for (int i = 0; i < NAME_TEXT_LENGTH && text[i]; ++i) out[i] = static_cast<uint8_t>(text[i]);
}

}  // namespace

std::array<NameEntry, MAX_VARIABLE_NAMES> name_table = empty_table();
std::array<int16_t, NAME_CHAINS> name_chain_heads = empty_heads();
int16_t name_free_head = 0;
int name_count = 0;
bool name_overflowed = false;
int work_file = -1;
const uint8_t* (*name_field_map_hook)(int area, int* size) = nullptr;
void (*name_rebuild_hook)() = nullptr;

// Shifting before each XOR makes the order of letters count: "AB" gives 192 before the mask, "BA"
// 197. The mask needs NAME_CHAINS to be a power of two. Hash the stored form, not the full text,
// or a long name lands on another chain.
int name_hash(const char* text) {
  uint16_t h = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    h = static_cast<uint16_t>(*p ^ static_cast<uint16_t>(h << 1));
  return (h ^ (h >> 8)) & (NAME_CHAINS - 1);
}

// buffer must hold NAME_TEXT_LENGTH + 1 bytes; an invalid id gives the empty text.
const char* name_text(int id, char* buffer) {
  if (!valid_id(id)) {
    buffer[0] = 0;
    return buffer;
  }
  read_text(id, reinterpret_cast<uint8_t*>(buffer));
  buffer[NAME_TEXT_LENGTH] = 0;
  return buffer;
}

// Returns the id of the name, or -1 when it is unknown and add is 0.
int name_lookup(const char* text, int add) {
  uint8_t want[NAME_TEXT_LENGTH + 1];
  stored_form(text, want);
  const char* key = reinterpret_cast<const char*>(want);
  int h = name_hash(key);
  char have[NAME_TEXT_LENGTH + 1];
  for (int id = name_chain_heads[h]; id >= 0; id = name_table[id].next) {
    name_text(id, have);
    if (std::strcmp(have, key) == 0) return id;
  }
  if (!add) return -1;
  if (name_count >= MAX_VARIABLE_NAMES || name_free_head < 0) {
    // The rebuild hook gets one chance to free ids; with name_overflowed already set, a full table
    // is an error at once.
    if (name_overflowed) err_raise(ERR_TOO_MANY_NAMES);
    name_overflowed = true;
    if (name_rebuild_hook) name_rebuild_hook();  // in a program it resumes the line itself
    if (name_free_head < 0) err_raise(ERR_TOO_MANY_NAMES);
  }
  int id = name_free_head;
  // The free list must move on before next is reused as the chain link below.
  name_free_head = name_table[id].next;
  ++name_count;
  write_text(id, want);
  // A new id counts as unused until it gets a slot, a flag or a field, so a collection before then
  // may take it back.
  name_table[id].first_slot = 0;
  name_table[id].flags = 0;
  name_table[id].next = name_chain_heads[h];
  name_chain_heads[h] = static_cast<int16_t>(id);
  return id;
}

// Returns id unchanged, even an invalid one, so the call can wrap a lookup.
int name_mark(int id) {
  if (valid_id(id)) name_table[id].flags |= NAME_KEEP_MARK;
  return id;
}

int name_in_use(int id) {
  if (!valid_id(id)) return 0;
  const NameEntry& e = name_table[id];
  return (e.first_slot != 0 || e.flags != 0 || is_field_name(id)) ? 1 : 0;
}

// Slots, flags and texts keep their old contents; name_lookup overwrites them when it hands an id
// out again.
void name_reset() {
  name_chain_heads = empty_heads();
  for (int k = 0; k < MAX_VARIABLE_NAMES; ++k)
    name_table[k].next = static_cast<int16_t>(k + 1 < MAX_VARIABLE_NAMES ? k + 1 : -1);
  name_free_head = 0;
  name_count = 0;
}

void name_collect_garbage() {
  static uint8_t fields[MAX_VARIABLE_NAMES];
  build_field_map(fields);
  if (name_count == 0) {
    name_reset();
    return;
  }
  // Rebuilds each chain by pushing the kept ids to its front, which reverses them: A, B, C with B
  // unused becomes C, A. Ids themselves do not change.
  for (int h = 0; h < NAME_CHAINS; ++h) {
    int id = name_chain_heads[h];
    name_chain_heads[h] = -1;
    while (id >= 0) {
      NameEntry& e = name_table[id];
      // Saved first, because both branches overwrite the link.
      int next = e.next;
      if (fields[id] || e.first_slot || e.flags) {
        e.next = name_chain_heads[h];
        name_chain_heads[h] = static_cast<int16_t>(id);
      } else {
        e.next = name_free_head;
        name_free_head = static_cast<int16_t>(id);
        --name_count;
      }
      id = next;
    }
  }
}

void name_release(int id) {
  if (!valid_id(id) || name_in_use(id)) return;
  char text[NAME_TEXT_LENGTH + 1];
  name_text(id, text);
  int h = name_hash(text);
  // Pointing at the link itself lets the chain head and an inner entry be unlinked the same way.
  int16_t* link = &name_chain_heads[h];
  while (*link >= 0 && *link != id) link = &name_table[*link].next;
  if (*link != id) return;  // not on its chain: already free
  *link = name_table[id].next;
  name_table[id].next = name_free_head;
  name_free_head = static_cast<int16_t>(id);
  --name_count;
}
