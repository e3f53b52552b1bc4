// Name service: qualifying typed names, drive expansion, SET PATH and DOS
// PATH search, opens by name that share an already-open file, name
// utilities, directory search.
#include "services/file_names.h"

#include <cstring>
#include <string_view>

#include "platform/dos_names.h"

char set_default_text[FILE_NAME_SIZE] = "";
char set_path_list[FNAME_LIST_SIZE + 1] = "";
int fname_open_hit = 0;

namespace {

// A bounded name being built in a FILE_NAME_SIZE buffer; `ok` turns false
// when something did not fit, and the text is then never used.
struct NameText {
  char text[FILE_NAME_SIZE];
  std::size_t len = 0;
  bool ok = true;

  NameText() { text[0] = '\0'; }
  NameText& add(std::string_view s) {
    if (!ok || len + s.size() >= FILE_NAME_SIZE) {
      ok = false;
      return *this;
    }
    std::memcpy(text + len, s.data(), s.size());
    len += s.size();
    text[len] = '\0';
    return *this;
  }
  NameText& add(char c) { return add(std::string_view(&c, 1)); }
  bool ends_with(char c) const { return len > 0 && text[len - 1] == c; }
  // Copies into a caller's buffer; false (buffer unchanged) when it did not fit.
  bool store(char* out) const {
    if (!ok) return false;
    std::memcpy(out, text, len + 1);
    return true;
  }
};

char upper_latin(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool has_drive(const char* s) { return s[0] != '\0' && s[1] == ':'; }
const char* strip_drive(const char* s) { return has_drive(s) ? s + 2 : s; }

// The SET DEFAULT prefix: a single letter is a drive, anything else gets a
// closing '\' unless it ends in '\' or ':'.
void add_default_prefix(NameText& out) {
  if (set_default_text[0] == '\0') return;
  out.add(set_default_text);
  if (std::strlen(set_default_text) == 1) out.add(':');
  if (!out.ends_with('\\') && !out.ends_with(':')) out.add('\\');
}

// Start of the last path component.
std::size_t last_component(const char* s) {
  std::size_t start = 0;
  for (std::size_t i = 0; s[i]; ++i)
    if (s[i] == '\\' || s[i] == ':') start = i + 1;
  return start;
}

bool is_hidden(const char* name) { return name[last_component(name)] == '.'; }

uint32_t get_u32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void take_found(FindRecord* rec, FindResult* result) {
  const char* found = reinterpret_cast<const char*>(rec->area + DOS_FIND_NAME);
  std::size_t n = strnlen(found, DOS_FIND_AREA_SIZE - DOS_FIND_NAME - 1);
  std::memcpy(rec->name, found, n);
  rec->name[n] = '\0';
  result->attr = rec->area[DOS_FIND_ATTR];
  result->size = get_u32(rec->area + DOS_FIND_SIZE);
}

// Copies a list into a working buffer; a list too long keeps only the
// entries that fit whole.
void copy_list(char* work, const char* list) {
  std::size_t n = strnlen(list, FNAME_LIST_SIZE + 1);
  if (n > FNAME_LIST_SIZE) {
    n = FNAME_LIST_SIZE;
    while (n > 0 && list[n] != ';' && list[n] != ',') --n;
  }
  std::memcpy(work, list, n);
  work[n] = '\0';
}

}  // namespace

void fname_normalize(char* name) {
  for (char* p = name; *p; ++p) *p = (*p == '/') ? '\\' : upper_latin(*p);
}

bool fname_qualify(char* name, const char* ext, char* given) {
  fname_normalize(name);
  NameText g;
  g.add(name);
  // A leading run of '\' and '.' anchors the name (no SET DEFAULT prefix),
  // as does a ':' anywhere.
  std::size_t i = 0;
  bool anchored = false;
  while (g.text[i] == '\\' || g.text[i] == '.') {
    anchored = true;
    ++i;
  }
  if (std::strchr(g.text + i, ':')) anchored = true;
  // Only the last component decides whether the name has an extension:
  // C:\OLD.DIR\NAME has none.
  std::size_t from = last_component(g.text);
  if (from < i) from = i;
  bool has_ext = false;
  for (std::size_t k = from; g.text[k]; ++k)
    if (g.text[k] == '.' && g.text[k + 1] != '.' && g.text[k + 1] != '\\') has_ext = true;
  if (!has_ext && ext && ext[0]) {
    g.add('.');
    for (const char* p = ext; *p; ++p) g.add(upper_latin(*p));
  }
  NameText out;
  if (!anchored) add_default_prefix(out);
  out.add(g.text);
  if (!g.ok || !out.ok) {
    given[0] = '\0';
    return false;
  }
  g.store(given);
  out.store(name);
  return true;
}

bool fname_expand_drive(char* name) {
  if (!has_drive(name) || name[2] == '\\') return true;
  char dir[FILE_NAME_SIZE];
  unsigned char letter = static_cast<unsigned char>(name[0]);
  if (letter < 'A' || letter > 'Z') return true;
  if (dos_get_cwd(letter - 64, dir, sizeof dir) < 0) return true;  // left as it is
  NameText out;
  out.add(static_cast<char>(letter)).add(":\\");
  if (dir[0]) out.add(dir).add('\\');
  out.add(name + 2);
  return out.store(name);
}

int fname_resolve(char* name, const char* ext, int no_search) {
  char given[FILE_NAME_SIZE];
  if (!fname_qualify(name, ext, given)) return 0;
  int result = 1;
  if (!no_search && !file_exists(name)) {
    char candidate[FILE_NAME_SIZE];
    std::strcpy(candidate, strip_drive(given));
    if (fname_search_set_path(candidate)) std::strcpy(name, candidate);
    else result = 0;
  }
  fname_expand_drive(name);
  return result;
}

int fname_open(char* name, const char* ext, uint16_t flags) {
  char given[FILE_NAME_SIZE];
  fname_open_hit = 0;
  char typed[FILE_NAME_SIZE];
  std::strcpy(typed, name);
  if (!fname_qualify(name, ext, given) || !fname_expand_drive(name)) {
    std::strcpy(name, typed);
    file_open_reason = FILE_REASON_NOT_FOUND;
    return -1;
  }
  fname_open_hit = file_find_open(name);
  if (fname_open_hit) return fname_open_hit - 1;
  int index = file_open(name, flags | FILE_QUIET);
  // A file being created is made where the name points, never along SET PATH.
  if (index >= 0 || file_open_reason != FILE_REASON_NOT_FOUND || (flags & FILE_CREATE)) return index;
  char full[FILE_NAME_SIZE];
  std::strcpy(full, name);
  std::strcpy(name, strip_drive(given));
  index = fname_open_set_path(name, flags | FILE_QUIET);
  if (index < 0) std::strcpy(name, full);
  return index;
}

int fname_walk_list(char* name, char* list, int flags) {
  for (char* p = list; *p; ++p)
    if (*p == ',') *p = ';';
  bool open_mode = flags != -1;
  char* entry = list;
  while (*entry) {
    char* end = std::strchr(entry, ';');
    std::string_view dir = end ? std::string_view(entry, end - entry) : std::string_view(entry);
    entry = end ? end + 1 : entry + dir.size();
    NameText c;
    c.add(dir);
    if (!dir.empty() && !c.ends_with('\\')) c.add('\\');  // an empty entry: the name alone
    c.add(name);
    if (!c.ok) continue;  // too long for a name: not there
    char candidate[FILE_NAME_SIZE];
    c.store(candidate);
    if (!open_mode) {
      if (file_exists(candidate)) {
        std::strcpy(name, candidate);
        return 1;
      }
      continue;
    }
    if (!fname_expand_drive(candidate)) continue;
    fname_open_hit = file_find_open(candidate);
    if (fname_open_hit) {
      std::strcpy(name, candidate);
      return fname_open_hit - 1;
    }
    int index = file_open(candidate, static_cast<uint16_t>(flags) | FILE_QUIET);
    if (index >= 0) {
      std::strcpy(name, candidate);
      return index;
    }
    if (file_open_reason != FILE_REASON_NOT_FOUND) return -1;
  }
  return open_mode ? -1 : 0;
}

int fname_search_set_path(char* name) {
  if (set_path_list[0] == '\0') return 0;
  char work[FNAME_LIST_SIZE + 1];
  copy_list(work, set_path_list);
  return fname_walk_list(name, work, -1);
}

int fname_open_set_path(char* name, uint16_t flags) {
  if (set_path_list[0] == '\0') return -1;
  char work[FNAME_LIST_SIZE + 1];
  copy_list(work, set_path_list);
  return fname_walk_list(name, work, flags);
}

int fname_search_dos_path(char* name) {
  const char* path = dos_getenv("PATH");
  if (!path || !path[0]) return 0;
  char work[FNAME_LIST_SIZE + 1];
  copy_list(work, path);
  return fname_walk_list(name, work, -1);
}

int fname_split(const char* name, char* base_ext, char* dir, char* drive, char* pattern) {
  char drv[3] = "";
  if (has_drive(name)) {
    drv[0] = upper_latin(name[0]);
    drv[1] = ':';
    drv[2] = '\0';
  }
  char rest[FILE_NAME_SIZE];
  const char* src = strip_drive(name);
  std::size_t n = strnlen(src, FILE_NAME_SIZE - 1);
  for (std::size_t i = 0; i < n; ++i) rest[i] = upper_latin(src[i]);
  rest[n] = '\0';
  // Backwards through the last component: every '.' cuts there, so the
  // extension runs from its first '.' to the next.
  std::size_t comp = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (rest[i] == '\\') comp = i + 1;
  const char* ext = nullptr;
  for (std::size_t j = n; j-- > comp;) {
    if (rest[j] == '.') {
      rest[j] = '\0';
      ext = rest + j + 1;
    }
  }
  const char* base = rest + comp;
  std::string_view dir_part(rest, comp);
  if (base_ext) {
    NameText t;
    t.add(base);
    if (ext) t.add('.').add(ext);
    if (!t.store(base_ext)) base_ext[0] = '\0';
  }
  if (dir) {
    std::memcpy(dir, dir_part.data(), dir_part.size());
    dir[dir_part.size()] = '\0';
  }
  if (drive) {
    NameText t;
    t.add(drv[0] ? drv : set_default_text);
    if (!t.store(drive)) drive[0] = '\0';
  }
  if (!pattern) return 0;
  // The prefix is the one fname_qualify would give the name.
  NameText t;
  if (drv[0]) t.add(drv);
  else if (rest[0] != '\\' && rest[0] != '.') add_default_prefix(t);
  t.add(dir_part).add(base[0] ? base : "*").add('.').add(ext ? ext : "DBF");
  if (!t.store(pattern)) pattern[0] = '\0';
  return ext ? 0 : 1;
}

bool fname_replace_ext(char* out, const char* name, const char* ext) {
  // Only the last component holds the extension: C:\OLD.DIR\NAME with IDX
  // is C:\OLD.DIR\NAME.IDX.
  std::string_view s(name, strnlen(name, FILE_NAME_SIZE));
  std::size_t comp = last_component(name);
  std::size_t dot = s.find_last_of('.');
  if (dot != std::string_view::npos && dot >= comp) s = s.substr(0, dot);
  NameText t;
  t.add(s).add('.');
  for (const char* p = ext; *p; ++p) t.add(upper_latin(*p));
  if (t.store(out)) return true;
  out[0] = '\0';
  return false;
}

int fname_find_first(FindRecord* rec, FindResult* result) {
  if (dos_find_first(rec->name, 0, rec->area) < 0) return 1;
  take_found(rec, result);
  return 0;
}

int fname_find_next(FindRecord* rec, FindResult* result) {
  if (dos_find_next(rec->area) < 0) return 1;
  take_found(rec, result);
  return 0;
}

int file_exists(const char* name) {
  if (std::strpbrk(name, "*?")) return 0;
  // Asked of the name itself rather than through a directory listing, so
  // that a name longer than 8.3, which opens, also exists; devices,
  // directories and hidden files do not count, as with find-first.
  if (name[0] == '\0' || dos_device_of(name) != DOS_DEV_NONE || is_hidden(name)) return 0;
  int attr = dos_get_attr(name);
  return attr >= 0 && !(attr & (DOS_ATTR_DIRECTORY | DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM)) ? 1 : 0;
}

int file_find_open(const char* full_name) {
  for (int i = 0; i < file_count; ++i) {
    const FileEntry& e = file_table[i];
    if (e.in_use && e.name_block &&
        std::strcmp(reinterpret_cast<const char*>(mem_deref(e.name_block)), full_name) == 0)
      return i + 1;
  }
  return 0;
}

int fname_open_index(const char* typed) {
  char name[FILE_NAME_SIZE], given[FILE_NAME_SIZE];
  std::size_t n = strnlen(typed, FILE_NAME_SIZE - 1);
  std::memcpy(name, typed, n);
  name[n] = '\0';
  if (!fname_qualify(name, "", given)) return 0;
  fname_expand_drive(name);
  if (int hit = file_find_open(name)) return hit;
  // The same file may be open under another form of its name.
  DosPath target;
  if (dos_device_of(name) != DOS_DEV_NONE || dos_map_name(name, DOS_NAME_EXISTING, &target) < 0) return 0;
  char kept[FILE_NAME_SIZE];
  for (int i = 0; i < file_count; ++i) {
    const FileEntry& e = file_table[i];
    if (!e.in_use || !e.name_block) continue;
    file_entry_name(e, kept);
    DosPath p;
    if (dos_map_name(kept, DOS_NAME_EXISTING, &p) == 0 && p.host == target.host) return i + 1;
  }
  return 0;
}

bool fname_in_use(const char* typed) { return fname_open_index(typed) != 0; }
