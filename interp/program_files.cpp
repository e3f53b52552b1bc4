// Program and procedure files. Compiled files are outside input: every line
// of a loaded body is walked and checked (lengths, end bytes, command codes,
// name ids, line offsets) before it reaches the store, and refused with 309.
#include "interp/program_files.h"

#include <cstring>
#include <vector>

#include "interp/code.h"
#include "interp/compiler.h"
#include "interp/decompile.h"
#include "services/dictionary.h"
#include "interp/do_control.h"
#include "interp/error.h"
#include "interp/format_files.h"
#include "interp/loop.h"
#include "interp/program_store.h"
#include "interp/tables.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "services/file_names.h"
#include "services/file_table.h"

// Finds programs, loads them from source text or compiled bodies into the program store, and keeps
// the directory of the open procedure file. prog_do_file tries the loaded programs, then the
// procedure file, then a QUB file and last a PRG file. Each loader adds an entry, fills the store,
// and only then links the entry and makes it current. The lookup hands its file over in
// loading_file, and the loaders read through the shared source_stream. Scrambled bytes can be read
// only after the shared key tables were filled from the header of the same file.
ProcedureEntry procedure_directory[MAX_PROCEDURES];
int procedure_count = 0;
// -1 while no procedure file is open.
int procedure_file = -1;
// 0 for source text, 1 for a plain compiled file, 2 for a scrambled one; meaningful only while
// procedure_file is open.
int procedure_file_kind = 0;
int loading_file = -1;
bool scrambled_loaded = false;

namespace {

// The two lengths share no factor, so the pair of key indexes repeats only after 251 * 241 = 60491
// bytes.
constexpr int KEY1_LENGTH = 251;
constexpr int KEY2_LENGTH = 241;
constexpr uint32_t BLOCK = 2048;

// One set of keys serves all files, and each fill replaces the last. Code that returns to a
// scrambled file must fill them again.
uint8_t key1[KEY1_LENGTH], key2[KEY2_LENGTH];
bool loading_was_open = false;  // the open found the file already open: keep it
TextStream source_stream;
uint8_t source_buffer[2048];
// The procedure scan has its own stream and buffer and so leaves source_stream alone.
uint8_t scan_buffer[8192];

uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// clang-format off
uint32_t get32(const uint8_t* p) { return uint32_t(p[0] | (p[1] << 8) | (p[2] << 16)) | (uint32_t(p[3]) << 24); }
// clang-format on

// A text stream reading from `position` of the file.
void stream_at(TextStream* s, int file, uint8_t* buffer, uint16_t size, uint32_t position) {
  stream_init(s, file, buffer, size);
  file_seek_direct(file, position, DOS_SEEK_SET);
  // The scrambler and the procedure directory use stream_tell as an offset from the start of the
  // file, so base has to match the seek.
  s->base = position;
}

uint32_t body_read(TextStream* s, bool scrambled, void* out, uint32_t n) {
  // Taken before the read moves the stream: the keys are indexed by the file offset of the first
  // byte read.
  uint32_t position = stream_tell(s);
  uint32_t got = stream_read(s, out, n);
  if (scrambled) prog_scramble_apply(static_cast<uint8_t*>(out), got, position);
  return got;
}

void read_exact(TextStream* s, bool scrambled, void* out, uint32_t n) {
  if (body_read(s, scrambled, out, n) != n) err_raise(ERR_NOT_COMPILED_PROGRAM);
}

// A name with its drive and directory in front (C:\WORK\X.PRG); unchanged
// when it would not fit.
void make_absolute(char* name) {
  char full[FILE_NAME_SIZE];
  if (name[0] && name[1] == ':') {
    std::strcpy(full, name);
  } else {
    full[0] = char('A' + dos_current_drive());
    full[1] = ':';
    // The 3 stands for the drive letter, the colon and the ending zero.
    if (std::strlen(name) + 3 > FILE_NAME_SIZE) return;
    std::strcpy(full + 2, name);
  }
  if (fname_expand_drive(full)) std::strcpy(name, full);
}

// A loaded program whose file, with drive and directory in front, is the
// given full name (DO C:\WORK\X.PRG of a program loaded as X.PRG).
MemHandle find_loaded_absolute(const char* absolute) {
  for (MemHandle h = loaded_programs; h; h = prog_entry(h)->next) {
    char full[FILE_NAME_SIZE];
    std::strcpy(full, prog_entry(h)->file_name);
    // close_procedure_now blanks the names of entries whose procedure file was closed; those must
    // not match.
    if (!full[0]) continue;
    make_absolute(full);
    if (std::strcmp(full, absolute) == 0) return h;
  }
  return 0;
}

// The window is read again only when it does not show the first line.
void make_current(MemHandle entry) {
  current_program = entry;
  line_position = prog_entry(entry)->start;
  prog_seek_line();
}

// ---- checking compiled bodies -----------------------------------------------------

// Walks one line's elements (behind its command code) up to its 0xFE,
// relocating name ids; false when the line is not well formed.
bool walk_line(uint8_t* line, int length, const std::vector<uint16_t>& ids, long* offset) {
  // line[0] is the command code, so elements start at 1. An element that runs past the line
  // carries q beyond length, and the loop then ends in false.
  int q = 1;
  int last = -1;  // start of the last element
  while (q < length) {
    uint8_t b = line[q];
    if (b == CODE_LINE_END) {
      if (q != length - 1) return false;
      *offset = -1;
      if (last >= 0 && (line[last] == CODE_INT8 || line[last] == CODE_INT16)) {
        // The last element counts as a jump offset only where a block line keeps it: straight
        // behind the command code (ELSE), behind an expression's end (IF, DO WHILE), or behind
        // DO's keyword (DO CASE). The value starts two bytes into the element, and the line end
        // found behind it proves that those bytes lie inside the line.
        uint8_t before = line[last - 1];
        bool after_word = last == 1 || before == CODE_EXPR_END || (line[0] == CMD_DO && last == 2);
        if (after_word) *offset = line[last] == CODE_INT8 ? line[last + 2] : get16(line + last + 2);
      }
      return true;
    }
    last = q;
    int n;
    switch (b) {
      // clang-format off
      case CODE_JUMP_IF_FALSE: case CODE_JUMP_IF_TRUE: case CODE_POP_JUMP_FALSE: case CODE_JUMP:
      case CODE_AREA_REF:
        n = 2;
        break;
      case CODE_ALIAS_REF: case CODE_ARRAY: case CODE_NAME: {
        // clang-format on
        if (q + 3 > length) return false;
        // The file stores an index into its own name table; the id found for that name at load
        // replaces it in the same two bytes, so the line keeps its length. With ids 40, 41, 300,
        // index 2 becomes 300, stored as 2C 01.
        unsigned index = get16(line + q + 1);
        if (index >= ids.size()) return false;
        line[q + 1] = uint8_t(ids[index]);
        line[q + 2] = uint8_t(ids[index] >> 8);
        n = 3;
        break;
      }
      case CODE_INT8: n = 3; break;
      case CODE_INT16: n = 4; break;
      case CODE_REAL: n = 11; break;
      // Code byte, length byte, then the characters: a text of 3 takes 5 bytes. The test keeps the
      // length byte itself inside the line.
      case CODE_TEXT: n = q + 1 < length ? 2 + line[q + 1] : 2; break;
      case CODE_ELEMENT:
      case 0xFF: return false;
      default: n = 1;  // keyword and opcode bytes, 0xFC and 0xFD
    }
    q += n;
  }
  return false;
}

// Whether the line turns back into source text: the error report and SET
// ECHO show it, and a line they cannot show is refused at load.
bool line_decodes(const uint8_t* line, int length) {
  char text[512];
  try {
    ErrorProbe probe;
    decompile_line(line, line + length, text, sizeof text);
    return true;
  } catch (const ErrorRaised&) {
    return false;
  }
}

// Only on these lines is the trailing integer a jump offset; on others it is an ordinary number
// and must not be checked as one.
bool is_block_line(const uint8_t* line, int length) {
  switch (line[0]) {
    // clang-format off
    case CMD_IF: case CMD_CASE: case CMD_ELSE: case CMD_OTHERWISE: return true;
    // clang-format on
    case CMD_DO: return length > 1 && (line[1] == KW_WHILE || line[1] == KW_CASE);
    default: return false;
  }
}

// Checks every line of a body and relocates its name ids in place.
bool check_body(std::vector<uint8_t>& code, const std::vector<uint16_t>& ids) {
  uint32_t n = uint32_t(code.size());
  // Marks the offset of each line's length byte. Jumps may lead forward to lines not walked yet,
  // so they are collected and checked after the loop.
  std::vector<uint8_t> starts(n, 0);
  std::vector<uint32_t> offsets;
  uint32_t p = 0;
  bool ended = false;
  while (p < n && !ended) {
    int length = code[p];
    // The length byte does not count itself: in a body of 10 bytes, a line at 6 may have length 3
    // but not 4. Length 0 would leave no command code to look at.
    if (length == 0 || p + 1 + length > n) return false;
    starts[p] = 1;
    uint8_t* line = &code[p + 1];
    switch (line[0]) {
      case CMD_END_OF_PROGRAM:
        if (length != 1) return false;
        ended = true;
        break;
      case CMD_MACRO_LINE: break;
      case CODE_TEXT:
        // The whole line must be one text: 20 characters make a length of 22.
        if (length < 2 || line[1] + 2 != length) return false;
        break;
      default: {
        if (line[0] >= DISPATCH_COUNT) return false;
        long offset = -1;
        // The order matters: line_decodes must see a line whose lengths have been checked and
        // whose name ids are already relocated.
        if (!walk_line(line, length, ids, &offset) || !line_decodes(line, length)) return false;
        if (offset >= 0 && is_block_line(line, length)) offsets.push_back(uint32_t(offset));
      }
    }
    p += 1 + uint32_t(length);
  }
  // The end line must exist and be the last thing in the body; bytes behind it are refused. Then
  // each jump must hit a line start: with lines at 0, 7 and 12, a jump to 9 fails.
  if (!ended || p != n) return false;
  for (uint32_t o : offsets)
    if (o >= n || !starts[o]) return false;
  return true;
}

// ---- source lines ---------------------------------------------------------------------

const char* skip_blanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool is_comment(const char* p) {
  if (*p == '*') return true;
  // The mask 0xDF drops the case bit, so "note " matches too. The blank is required, which keeps a
  // name such as NOTES from passing as a comment.
  return (p[0] & 0xDF) == 'N' && (p[1] & 0xDF) == 'O' && (p[2] & 0xDF) == 'T' && (p[3] & 0xDF) == 'E' &&
         (p[4] == ' ' || p[4] == '\t');
}

// [0x01][text through its line feed]; the length of the line.
int make_text_line(uint8_t* out, const char* text) {
  size_t n = std::strlen(text);
  // The limit includes the leading code byte; the ending zero is not copied.
  if (n + 1 > CODE_LINE_MAX) err_raise(ERR_LINE_TOO_LONG);
  out[0] = CMD_MACRO_LINE;
  std::memcpy(out + 1, text, n);
  return int(n) + 1;
}

// The procedure-directory form of a name: its last component, cut at the
// first "." and to 9 characters, Latin letters upper-cased.
void procedure_key(const char* name, char* key) {
  // C:\WORK\MonthlyReport.prg gives MONTHLYRE. key needs room for 9 characters and the ending
  // zero.
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == ':' || *p == '/') base = p + 1;
  int k = 0;
  while (base[k] && base[k] != '.' && k < 9) {
    char c = base[k];
    key[k++] = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
  }
  key[k] = 0;
}

// Does not ask whether a procedure is still running; prog_close_procedure_file does that first.
// Loaded procedures stay in the list but lose their names, so a later DO looks for the name afresh
// instead of running a body from the closed file.
void close_procedure_now() {
  if (procedure_file >= 0) file_close(procedure_file);
  procedure_file = -1;
  procedure_count = 0;
  for (MemHandle h = loaded_programs; h; h = prog_entry(h)->next) {
    ProgramEntry* e = prog_entry(h);
    if (e->from_procedure) {
      e->file_name[0] = e->program_name[0] = 0;
      e->from_procedure = 0;
    }
  }
}

void scan_source_procedures(int file) {
  TextStream s;
  stream_at(&s, file, scan_buffer, sizeof scan_buffer, 0);
  char line[SOURCE_LINE_MAX + 2];
  while (stream_read_line(line, SOURCE_LINE_MAX, &s) > 0) {
    LexState lex;
    lex_init(lex, line);
    int code = 0;
    try {
      if (lex_next(lex) == LEX_WORD) {
        uint8_t required = 0, reserved = 0;
        const uint8_t* clauses = nullptr;
        code = name_find_command(lex.text, &required, &reserved, &clauses);
      }
    } catch (...) {
      code = 0;  // a line that does not lex is no PROCEDURE line
    }
    if (code != CMD_PROCEDURE) continue;
    // If lex_name raises an error, kind keeps LEX_END, so a PROCEDURE line without a usable name
    // ends as a syntax error.
    int kind = LEX_END;
    try {
      kind = lex_name(lex);
    } catch (...) {
    }
    if (kind != LEX_NAME) err_raise(ERR_SYNTAX);
    // The stream has just passed the PROCEDURE line, so the offset stored is that of the
    // procedure's first body line.
    prog_add_procedure_entry(lex.text, stream_tell(&s));
  }
}

void read_compiled_directory(int file, int kind, int count, uint32_t directory) {
  if (count > MAX_PROCEDURES) err_raise(ERR_TOO_MANY_PROCEDURES);
  uint32_t size = file_size(file);
  // The directory must start behind the header and end inside the file. The sum is made in 64 bits
  // because a directory offset near 4294967295 would wrap in 32.
  if (directory < QUB_HEADER_SIZE || uint64_t(directory) + uint64_t(count) * PROCEDURE_ENTRY_SIZE > size)
    err_raise(ERR_NOT_COMPILED_PROGRAM);
  std::vector<uint8_t> bytes(size_t(count) * PROCEDURE_ENTRY_SIZE);
  file_seek_direct(file, directory, DOS_SEEK_SET);
  if (file_read_direct(file, bytes.data(), uint32_t(bytes.size())) != bytes.size())
    err_raise(ERR_NOT_COMPILED_PROGRAM);
  // Relies on prog_read_compiled_header having just filled the keys from this same file.
  if (kind == 2) prog_scramble_apply(bytes.data(), uint32_t(bytes.size()), directory);
  for (int k = 0; k < count; ++k) {
    const uint8_t* e = &bytes[size_t(k) * PROCEDURE_ENTRY_SIZE];
    char name[11];
    // An entry is ten bytes of name, which may lack an ending zero, followed by a four-byte
    // offset.
    std::memcpy(name, e, 10);
    name[10] = 0;
    uint32_t offset = get32(e + 10);
    if (offset < QUB_HEADER_SIZE || offset + 2 > size) err_raise(ERR_NOT_COMPILED_PROGRAM);
    prog_add_procedure_entry(name, offset);
  }
}

}  // namespace

// ---- DO's lookup --------------------------------------------------------------------------

void prog_do_file(const char* name) {
  char bare[FILE_NAME_SIZE];
  std::strncpy(bare, name, FILE_NAME_SIZE - 1);
  bare[FILE_NAME_SIZE - 1] = 0;
  // The search for the dot starts at the last backslash, so a dot in a directory name is left
  // alone: C:\A.B\X.PRG becomes C:\A.B\X. The compiled file is looked for under this name.
  char* last = std::strrchr(bare, '\\');
  if (char* dot = std::strchr(last ? last : bare, '.')) *dot = 0;
  prog_close_source();

  char program[FILE_NAME_SIZE], given[FILE_NAME_SIZE];
  std::strcpy(program, name);
  if (!fname_qualify(program, "PRG", given)) err_raise(ERR_FILE_OPEN);
  char absolute[FILE_NAME_SIZE];
  std::strcpy(absolute, program);
  make_absolute(absolute);
  MemHandle found = prog_find_loaded(program);
  if (!found) found = find_loaded_absolute(absolute);
  // A program already in the store is only made current; its file is not opened again.
  if (found) {
    make_current(found);
    return;
  }
  if (procedure_file >= 0) {
    char key[11];
    procedure_key(name, key);
    // 0 can mean "not found" because no real entry has it: source bodies follow a PROCEDURE line
    // and compiled ones follow the header.
    if (uint32_t offset = prog_find_procedure(key)) {
      prog_load_procedure(program, key, offset);
      return;
    }
  }
  char file[FILE_NAME_SIZE];
  std::strcpy(file, bare);
  int index = fname_open(file, "QUB", FILE_READ_ONLY | FILE_QUIET);
  if (index >= 0) {
    loading_file = index;
    // Saved at once, before another open can change fname_open_hit. prog_close_source then leaves
    // a file open that was open before this load.
    loading_was_open = fname_open_hit != 0;
    prog_load_compiled(program, file);
    return;
  }
  // Starts again from the name as given, since bare has lost its extension.
  std::strncpy(file, name, FILE_NAME_SIZE - 1);
  file[FILE_NAME_SIZE - 1] = 0;
  index = fname_open(file, "PRG", FILE_READ_ONLY | FILE_QUIET);
  if (index < 0) err_raise(ERR_FILE_OPEN);
  loading_file = index;
  loading_was_open = fname_open_hit != 0;
  prog_compile_source(program, file);
}

void prog_close_source() {
  if (loading_file >= 0 && !loading_was_open) file_close(loading_file);
  // With -1 set, a second call does nothing, so both SourceCloser and prog_do_file may call this.
  loading_file = -1;
  loading_was_open = false;
}

// ---- source programs ----------------------------------------------------------------------

namespace {
// The file being loaded is closed however the load ends.
struct SourceCloser {
  ~SourceCloser() { prog_close_source(); }
};
}  // namespace

void prog_compile_source(const char* program_name, const char* file_name) {
  SourceCloser closer;
  stream_at(&source_stream, loading_file, source_buffer, sizeof source_buffer, 0);
  prog_compile_lines(program_name, file_name, 0);
}

int prog_read_source_line(char* buffer) {
  int n = stream_read_line(buffer, SOURCE_LINE_MAX, &source_stream);
  if (n == 0) return 0;
  // Inside a text block a ";" at the end is ordinary text, so the line is returned as it stands.
  if (text_block_open) return n;
  for (;;) {
    // k is the length without trailing blanks and line feed. "a = 1 + ;" has k = 9; the next line
    // "2" with its line feed is copied to index 8, giving "a = 1 + 2" and n = 10. The loop then
    // looks at the joined line, so continuations can follow one another.
    int k = n;
    while (k > 0 && (buffer[k - 1] == ' ' || buffer[k - 1] == '\t' || buffer[k - 1] == '\n')) --k;
    if (k == 0 || buffer[k - 1] != ';') return n;
    // The next line goes where the ";" stands; the joined line must fit.
    char next[SOURCE_LINE_MAX + 2];
    int m = stream_read_line(next, SOURCE_LINE_MAX, &source_stream);
    if (m == 0) {
      // The file ends behind a ";": the line is closed with a line feed in its place.
      buffer[k - 1] = '\n';
      buffer[k] = 0;
      return k;
    }
    // The buffer must hold SOURCE_BUFFER_SIZE characters and the ending zero, which is copied
    // along.
    if (k - 1 + m > SOURCE_BUFFER_SIZE) err_raise(ERR_LINE_TOO_LONG);
    std::memcpy(buffer + k - 1, next, size_t(m) + 1);
    n = k - 1 + m;
  }
}

namespace {

// Compiles the rest of the source into the store; false when the store ran
// full (and has been emptied).
bool compile_into_store() {
  char line[SOURCE_BUFFER_SIZE + 2];
  uint8_t code[CODE_LINE_MAX + 1];
  while (prog_read_source_line(line) > 0) {
    int n;
    if (!text_block_open && compile_line_needs_runtime(line)) {
      const char* text = skip_blanks(line);
      if (is_comment(text)) continue;
      // The line is kept as text, because it can only be compiled when it runs.
      n = make_text_line(code, text);
    } else {
      n = compile_line(line, code, CODE_LINE_MAX);
      // This result alone stops the load; other failures are stored as text.
      if (n == -252) {
        if (char* lf = std::strchr(line, '\n')) *lf = 0;
        err_raise_text(ERR_CODE_TOO_LONG, line);
      }
      // A line that does not compile fails when it runs.
      if (n <= 0) n = make_text_line(code, skip_blanks(line));
    }
    // The next PROCEDURE line ends this body; what follows belongs to another program.
    if (code[0] == CMD_PROCEDURE) break;
    if (code[0] == CMD_NOTE) continue;
    if (prog_store_append_line(code, n)) return false;
  }
  // Added even when the source just stops, so every body in the store has the end line that
  // check_body demands of compiled ones.
  static const uint8_t end_line[1] = {CMD_END_OF_PROGRAM};
  return prog_store_append_line(end_line, 1) == 0;
}

}  // namespace

void prog_compile_lines(const char* program_name, const char* file_name, uint32_t start) {
  text_block_open = false;
  MemHandle entry = prog_add_loaded(program_name, file_name);
  if (!compile_into_store()) {
    // The first try may have failed only because other programs filled the store. It is empty now,
    // so the source is read again from start with a new entry; a second failure means the program
    // alone is too big. The text block flag is cleared because the first try may have stopped
    // inside a block.
    stream_at(&source_stream, source_stream.file, source_stream.buffer, source_stream.size, start);
    text_block_open = false;
    mem_free(entry);
    entry = prog_add_loaded(program_name, file_name);
    if (!compile_into_store()) err_raise(ERR_PROGRAM_TOO_BIG);
  }
  text_block_open = false;
  prog_link_loaded(entry);
  make_current(entry);
}

// ---- compiled files -----------------------------------------------------------------------

int prog_read_compiled_header(int file, int* count, uint32_t* directory) {
  uint8_t header[QUB_HEADER_SIZE];
  file_seek_direct(file, 0, DOS_SEEK_SET);
  if (file_read_direct(file, header, QUB_HEADER_SIZE) != QUB_HEADER_SIZE) return 3;
  int kind = 1;
  if (!(header[0] == QUB_TAG_FIRST && header[1] == QUB_TAG_PLAIN)) {
    // The seed bits lie open in the raw header, so they are read before prog_scramble_apply
    // changes those bytes. The tag test afterwards shows whether the result makes sense. The
    // shared keys are replaced even when the file turns out not to be compiled.
    prog_scramble_fill_keys(prog_scramble_read_seed(header));
    prog_scramble_apply(header, QUB_HEADER_SIZE, 0);
    if (!(header[0] == QUB_TAG_FIRST && header[1] == QUB_TAG_SCRAMBLED)) return 3;
    kind = 2;
  }
  *count = get16(header + 4);
  *directory = get32(header + 6);
  return kind;
}

void prog_load_compiled(const char* program_name, const char* file_name) {
  SourceCloser closer;
  int count = 0;
  uint32_t directory = 0;
  int kind = prog_read_compiled_header(loading_file, &count, &directory);
  if (kind == 3) err_raise(ERR_NOT_COMPILED_PROGRAM);
  stream_at(&source_stream, loading_file, source_buffer, sizeof source_buffer, QUB_HEADER_SIZE);
  prog_load_compiled_body(program_name, &source_stream, file_name, kind == 2);
}

void prog_load_compiled_body(const char* program_name, TextStream* stream, const char* file_name,
                             int scrambled) {
  uint8_t word[2];
  read_exact(stream, scrambled, word, 2);
  uint32_t n = get16(word);
  // The smallest body is two bytes: a length byte of 1 and the end-of-program code.
  if (n < 2) err_raise(ERR_NOT_COMPILED_PROGRAM);
  std::vector<uint8_t> code(n);
  for (uint32_t done = 0; done < n; done += BLOCK)
    read_exact(stream, scrambled, code.data() + done, std::min(BLOCK, n - done));
  read_exact(stream, scrambled, word, 2);
  std::vector<uint8_t> names(size_t(get16(word)) * 10);
  if (!names.empty()) read_exact(stream, scrambled, names.data(), uint32_t(names.size()));

  MemHandle entry = 0;
  uint32_t position = 0;
  // Position 0 means the store had no room. The entry is dropped and added anew for each try, and
  // the third failure in a row gives up.
  for (int attempt = 0; !position; ++attempt) {
    if (attempt == 3) err_raise(ERR_PROGRAM_TOO_BIG);
    entry = prog_add_loaded(program_name, file_name);
    position = prog_store_reserve(n, 1);
    if (!position) mem_free(entry);
  }
  // Names after the reservation: a reset there would not keep them.
  std::vector<uint16_t> ids(names.size() / 10);
  for (size_t k = 0; k < ids.size(); ++k) {
    char text[11];
    std::memcpy(text, &names[k * 10], 10);
    text[10] = 0;
    int id = name_lookup(text, 1);
    name_mark(id);
    ids[k] = uint16_t(id);
  }
  // The check runs on the private copy, before anything is written to the store. It needs ids
  // complete, as it relocates the names too.
  if (!check_body(code, ids)) {
    mem_free(entry);
    err_raise(ERR_NOT_COMPILED_PROGRAM);
  }
  prog_store_write(position, code.data(), n);
  if (scrambled) scrambled_loaded = true;
  prog_link_loaded(entry);
  make_current(entry);
}

// ---- procedure files ----------------------------------------------------------------------

void prog_set_procedure(const char* file_name) {
  if (procedure_file >= 0 && prog_close_procedure_file()) err_raise(ERR_FILE_ALREADY_OPEN);
  char name[FILE_NAME_SIZE];
  int kind = 0;
  int file = -1;
  // The compiled file wins: QUB is tried in place of the given extension before the name itself
  // is.
  if (fname_replace_ext(name, file_name, "QUB"))
    file = fname_open(name, nullptr, FILE_READ_ONLY | FILE_QUIET);
  if (file < 0) {
    std::strncpy(name, file_name, FILE_NAME_SIZE - 1);
    name[FILE_NAME_SIZE - 1] = 0;
    file = fname_open(name, "PRG", FILE_READ_ONLY | FILE_QUIET);
    if (file < 0) err_raise(ERR_FILE_OPEN);
  } else {
    int count = 0;
    uint32_t directory = 0;
    kind = prog_read_compiled_header(file, &count, &directory);
    if (kind == 3) {
      // procedure_file is not set yet, so this is the only place that can close the file.
      file_close(file);
      err_raise(ERR_NOT_COMPILED_PROGRAM);
    }
  }
  // Set before the scan, so that close_procedure_now can close the file if the scan fails.
  procedure_file = file;
  procedure_file_kind = kind;
  procedure_count = 0;
  // A failing scan leaves no half-read directory open.
  int failed = 0;
  try {
    ErrorGuard guard;
    if (kind == 0) {
      scan_source_procedures(file);
    } else {
      int count = 0;
      uint32_t directory = 0;
      prog_read_compiled_header(file, &count, &directory);
      read_compiled_directory(file, kind, count, directory);
    }
  } catch (const ErrorRaised& e) {
    failed = e.number;
  }
  if (failed) {
    close_procedure_now();
    err_raise(failed);
  }
  // prog_find_procedure upper-cases only the name it is given, so the directory has to be in
  // capitals before the first lookup.
  prog_upcase_procedure_names();
}

void prog_add_procedure_entry(const char* name, uint32_t offset) {
  if (procedure_count >= MAX_PROCEDURES) err_raise(ERR_TOO_MANY_PROCEDURES);
  ProcedureEntry& e = procedure_directory[procedure_count++];
  int k = 0;
  while (name[k] && name[k] != '.' && k < 9) {
    e.name[k] = name[k];
    ++k;
  }
  e.name[k] = 0;
  e.offset = offset;
}

void prog_upcase_procedure_names() {
  for (int i = 0; i < procedure_count; ++i)
    for (char* p = procedure_directory[i].name; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = char(*p - 32);
}

uint32_t prog_find_procedure(char* name) {
  for (char* p = name; *p; ++p)
    if (*p >= 'a' && *p <= 'z') *p = char(*p - 32);
  // With duplicate names the first entry wins. The caller's name has been changed to capitals in
  // place.
  for (int i = 0; i < procedure_count; ++i)
    if (prog_compare_names(name, procedure_directory[i].name) == 0) return procedure_directory[i].offset;
  return 0;
}

void prog_load_procedure(const char* program_name, const char*, uint32_t offset) {
  stream_at(&source_stream, procedure_file, source_buffer, sizeof source_buffer, offset);
  // The entry names the procedure itself, so that a return finds it again.
  if (procedure_file_kind == 0) {
    prog_compile_lines(program_name, program_name, offset);
  } else {
    // Another scrambled file may have been loaded since SET PROCEDURE and left its own keys, so
    // they are filled again from this file.
    if (procedure_file_kind == 2) prog_scramble_keys_from_header(procedure_file);
    prog_load_compiled_body(program_name, &source_stream, program_name, procedure_file_kind == 2);
  }
  // Marks the entry so that closing the procedure file blanks its names.
  prog_entry(current_program)->from_procedure = 1;
  loading_file = -1;
}

int prog_close_procedure_file() {
  if (prog_procedure_in_use()) return 1;
  close_procedure_now();
  return 0;
}

// ---- rebuild -------------------------------------------------------------------------------

void prog_store_rebuild() {
  char file[PROGRAM_NAME_SIZE] = "";
  uint32_t offset = 0;
  bool running = do_level >= 0 && current_program;
  // While a form runs its format program is current: the program that
  // started the form is reloaded at its READ line instead; a form started
  // at the prompt cannot go on.
  bool form = format_running_caller(file, &offset);
  if (form) {
    running = file[0] != 0;
  } else if (running) {
    std::strcpy(file, prog_entry(current_program)->file_name);
    // Kept relative to the program's start, because the reset moves programs: a line at 1240 of a
    // program at 1000 gives 240, and if the reload puts it at 16, it resumes at 256. Name and
    // offset are copied before the reset.
    offset = line_position - prog_current_start();
  }
  prog_store_reset();
  if (!running && form) err_raise(ERR_TOO_MANY_NAMES);
  // At the prompt nothing was in the store to resume: the command goes on.
  if (!running) return;
  prog_do_file(file);
  line_position = prog_current_start() + offset;
  prog_seek_line();
  err_jump_to_loop();
}

int prog_compare_names(const char* a, const char* b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a);
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  while (*p && *p == *q) ++p, ++q;
  if (*p == *q) return 0;
  return *p < *q ? -1 : 1;
}

// ---- scrambler -------------------------------------------------------------------------------

uint16_t prog_scramble_next(uint16_t* state) {
  *state = uint16_t(*state * 25173u + 13849u);
  return *state;
}

void prog_scramble_fill_keys(uint16_t seed) {
  // Both keys come from one run of the generator: key2 goes on where key1 stopped, so the two
  // loops cannot change places. The high byte is taken because the low bits of such a generator
  // repeat after few steps. Seed 0 gives the state 13849, so the first key byte is 0x36.
  uint16_t s = seed;
  for (auto& b : key1) b = uint8_t(prog_scramble_next(&s) >> 8);
  for (auto& b : key2) b = uint8_t(prog_scramble_next(&s) >> 8);
}

// Each of the 16 bytes carries one seed bit in its lowest bit, under seven bits of filler: seed 5
// makes bytes 0 and 2 odd and the others even. These bytes must reach the file unscrambled, as
// prog_scramble_read_seed takes them raw.
void prog_scramble_hide_seed(uint8_t* header, uint16_t seed) {
  uint16_t s = uint16_t(seed ^ 0x5A5Au);
  for (int i = 0; i < 16; ++i)
    header[QUB_SEED_AT + i] = uint8_t(((prog_scramble_next(&s) >> 8) & 0xFE) | ((seed >> i) & 1));
}

uint16_t prog_scramble_read_seed(const uint8_t* header) {
  uint16_t seed = 0;
  for (int i = 0; i < 16; ++i) seed = uint16_t(seed | ((header[QUB_SEED_AT + i] & 1u) << i));
  return seed;
}

// XOR undoes itself, so the same call scrambles and restores. The key depends only on the file
// offset, so data may be handled in pieces of any size: offset 300 uses key1[49] and key2[59].
void prog_scramble_apply(uint8_t* buffer, uint32_t count, uint32_t position) {
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t p = position + k;
    buffer[k] ^= uint8_t(key1[p % KEY1_LENGTH] ^ key2[p % KEY2_LENGTH]);
  }
}

void prog_scramble_keys_from_header(int file) {
  uint8_t header[QUB_HEADER_SIZE] = {};
  file_seek_direct(file, 0, DOS_SEEK_SET);
  file_read_direct(file, header, QUB_HEADER_SIZE);
  // The tags are not tested here; prog_set_procedure has already accepted this file as scrambled.
  prog_scramble_fill_keys(prog_scramble_read_seed(header));
}
