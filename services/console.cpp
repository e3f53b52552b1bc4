// Low-level console: keyboard polling into the type-ahead ring, key reads
// with function-key texts and Ctrl-P, the break check, screen output into
// video memory or through the BIOS with scrolling inside the window, and the
// critical-error hook.
#include "services/console.h"

#include "platform/backend.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "base/error_raise.h"
#include "services/printer_ready.h"
#include "base/set_words.h"
#include "services/output.h"

KeyRing con_ring{};
uint16_t con_paused = 0;
uint16_t con_raw_keys = 0;
int& con_typeahead = set_typeahead;
uint16_t con_cmdline_active = 0;
uint16_t con_f10_raw = 0;
bool break_flag = false;
uint16_t get_insert_flag = 0;
void (*con_shift_state_hook)() = nullptr;
FunctionKeyMacros con_fkeys{{}, -1, false, 0};

const char* const con_fkey_defaults[FKEY_COUNT] = {
    "help;",           "resume;",         "list;",    "dir;",    "display structure;",
    "display status;", "display memory;", "display;", "append;", "edit;"};

static constexpr VideoState VIDEO_INITIAL{7, 80, 25, 25, 0xB800, 3, 0, 0, 0, 0, 24, 79, 7};
VideoState con_video = VIDEO_INITIAL;

Int24Handler con_int24_previous = dos_default_critical;
Int24Handler con_int24_active = nullptr;

void con_reset() {
  con_ring = KeyRing{};
  con_paused = con_raw_keys = con_cmdline_active = con_f10_raw = 0;
  con_typeahead = 20;
  break_flag = false;
  con_fkeys = FunctionKeyMacros{{}, -1, false, 0};
  con_video = VIDEO_INITIAL;
}

// ---------------------------------------------------------------- key ring

void con_ring_push(uint16_t key) {
  uint16_t next = uint16_t((con_ring.write + 1) % KEYRING_SIZE);
  if (next == con_ring.read) return;  // full: dropped
  con_ring.slots[con_ring.write] = key;
  con_ring.write = next;
}

int con_key_waiting() { return con_ring.esc_count != 0 || con_ring.read != con_ring.write; }

uint16_t con_ring_pop() {
  if (con_ring.esc_count) {
    con_ring.esc_count = 0;
    return KEY_ESC;
  }
  if (con_ring.read == con_ring.write) return KEY_NONE;
  uint16_t key = con_ring.slots[con_ring.read];
  con_ring.read = uint16_t((con_ring.read + 1) % KEYRING_SIZE);
  return key;
}

// Treats one BIOS key word as the poll does; true when the poll goes on
// taking keys (the key was swallowed or counted).
static bool con_treat_key(uint16_t word) {
  uint8_t ch = uint8_t(word & 0xFF);
  if (ch == KEY_CTRL_S && !con_raw_keys) {
    con_paused = 1;
    return true;
  }
  if (ch == KEY_CTRL_Q) {
    con_paused = 0;
    con_ring_push(KEY_CTRL_Q);
    return false;
  }
  if (ch == KEY_ESC) {
    ++con_ring.esc_count;
    return true;
  }
  con_ring_push(ch ? ch : uint16_t(256 + (word >> 8)));
  return false;
}

static void con_take_bios_keys() {
  while (bios_key_peek() != 0) {
    uint16_t word = bios_read_key();
    if (!con_treat_key(word)) return;
  }
}

void con_poll_keyboard() {
  uint16_t tick = uint16_t(bios_ticks());
  if (tick == con_ring.last_tick) return;
  con_ring.last_tick = tick;
  con_take_bios_keys();
}

void con_accept_bios_key(uint16_t key_word) {
  if (con_treat_key(key_word)) con_take_bios_keys();
}

void con_stuff_keys(const char* text) {
  for (; *text; ++text) con_accept_bios_key(uint8_t(*text));
}

static void con_empty_ring() {
  con_ring.read = con_ring.write;
  con_ring.esc_count = 0;
}

void con_flush_ring() {
  con_poll_keyboard();
  con_empty_ring();
}

void con_flush_input() {
  con_flush_ring();
  con_fkeys.running = -1;
}

int con_key_pressed() {
  if (con_typeahead == 0) return 0;
  con_poll_keyboard();
  return con_key_waiting();
}

int con_take_escape_now() {
  con_poll_keyboard();
  if (!con_ring.esc_count) return 0;
  con_ring.esc_count = 0;
  return 1;
}

// Step b of a key read: poll, and without type-ahead forget what came before.
static void con_poll_for_read() {
  con_poll_keyboard();
  if (con_typeahead == 0) con_empty_ring();
}

// Step c: a key from the ring, else wait on the BIOS. 0 once input has ended
// and the end-of-input handler returned.
static uint16_t con_next_ring_key() {
  for (;;) {
    con_show_shift_state();
    if (con_key_waiting()) return con_ring_pop();
    // A poll before each wait: once the input has ended nothing can come,
    // and waiting a tick for it would only hold up the end.
    while (!bios_wait_key(0) && !backend_input_ended() && !bios_wait_key(1)) con_show_shift_state();
    uint16_t word = bios_read_key();
    if (word == 0) return KEY_NONE;
    con_accept_bios_key(word);
  }
}

// ---------------------------------------------------------------- macros

static const char* con_macro_text() {
  int k = con_fkeys.running;
  if (k < 0) return nullptr;
  if (con_fkeys.from_user) return reinterpret_cast<const char*>(mem_deref(con_fkeys.user[k]));
  return con_fkey_defaults[k];
}

// Starts the text of F1+k; false when the text is empty (nothing plays).
static bool con_start_macro(int k) {
  con_fkeys.running = k;
  con_fkeys.from_user = con_fkeys.user[k] != 0;
  con_fkeys.position = 0;
  if (con_macro_text()[0] == 0) {
    con_fkeys.running = -1;
    return false;
  }
  return true;
}

static uint16_t con_macro_next() {
  const char* text = con_macro_text();
  uint8_t ch = uint8_t(text[con_fkeys.position++]);
  if (text[con_fkeys.position] == 0) con_fkeys.running = -1;
  return ch == ';' ? uint16_t(KEY_ENTER) : uint16_t(ch);
}

uint16_t con_get_key() {
  for (;;) {
    if (con_fkeys.running >= 0) return con_macro_next();
    con_poll_for_read();
    uint16_t key = con_next_ring_key();
    if (key == KEY_CTRL_P) {
      if (printer_not_ready()) con_bell();
      else set_printer = !set_printer;
      continue;
    }
    if (key < KEY_F1 || key > KEY_F10) return key;
    if (key == KEY_F1 && con_raw_keys && !con_cmdline_active) return key;
    if (key == KEY_F10 && con_f10_raw) return key;
    con_start_macro(key - KEY_F1);
  }
}

uint16_t con_wait_key() {
  con_poll_for_read();
  return con_next_ring_key();
}

// ---------------------------------------------------------------- break, pause, indicators

void con_check_break_now() {
  con_poll_keyboard();
  if (set_escape) {
    if (break_flag) {
      if (err_hooks.escape) err_hooks.escape();
      return;
    }
    if (con_ring.esc_count) {
      con_ring.esc_count = 0;
      if (err_hooks.escape) err_hooks.escape();
      return;
    }
  }
  if (con_typeahead && con_ring.read != con_ring.write && err_hooks.key_typed) err_hooks.key_typed();
}

void con_show_shift_state() {
  if (con_shift_state_hook) con_shift_state_hook();
}

void con_poll_pause() {
  con_poll_for_read();
  if (!con_paused) return;
  uint16_t word = bios_read_key();
  con_paused = 0;
  if ((word & 0xFF) == KEY_ESC) con_ring.esc_count = 1;
}

// ---------------------------------------------------------------- screen

void con_set_cursor(int row, int column) { bios_set_cursor(uint8_t(row), uint8_t(column)); }

void con_get_cursor(int* row, int* column) {
  uint8_t r, c;
  uint16_t shape;
  bios_get_cursor(&r, &c, &shape);
  *row = r;
  *column = c;
}

void con_set_attribute(uint8_t attribute) { con_video.attribute = attribute; }

static int con_last_column() {
  int cols = con_video.columns ? con_video.columns : BIOS_COLS;
  return (cols > BIOS_COLS ? BIOS_COLS : cols) - 1;
}

static int con_last_output_row() {
  int rows = con_video.output_rows ? con_video.output_rows : 1;
  return (rows > BIOS_ROWS ? BIOS_ROWS : rows) - 1;
}

static void con_scroll_window_up() {
  bios_scroll_up(1, con_video.window_colour, con_video.win_top, con_video.win_left, con_video.win_bottom,
                 con_video.win_right);
}

// One character into video memory at (row, col), advancing as the console
// does. Moving down to (or past) the output rows scrolls the window and
// keeps output on the last output row; a cursor set below the screen counts
// as such a move, so no write ever leaves video memory.
static void con_direct_step(uint8_t ch, int& row, int& col, int last_row, int last_col) {
  auto next_row = [&] {
    col = 0;
    if (++row > last_row) {
      con_scroll_window_up();
      row = last_row;
    }
  };
  if (row >= BIOS_ROWS) {
    con_scroll_window_up();
    row = last_row;
  }
  switch (ch) {
    case 7: bios_bell(); break;
    // clang-format off
    case 8: if (col > 0) --col; break;
    // clang-format on
    case 13: col = 0; break;
    case 10: next_row(); break;
    default: {
      if (col > last_col) next_row();
      int cell = (row * BIOS_COLS + col) * 2;
      bios_video[cell] = ch;
      bios_video[cell + 1] = con_video.attribute;
      if (++col > last_col) next_row();
    }
  }
}

// One character through the BIOS teletype, which must never scroll itself.
static void con_bios_char(uint8_t ch) {
  if (ch == 7 || ch == 8 || ch == 13) {
    bios_teletype(ch);
    return;
  }
  int row, col;
  con_get_cursor(&row, &col);
  int last_row = con_last_output_row();
  if (row >= last_row && (ch == 10 || col >= con_last_column())) {
    con_scroll_window_up();
    con_set_cursor(last_row > 0 ? last_row - 1 : 0, col);
  }
  if (ch == 10) {
    bios_teletype(10);
    bios_teletype(13);
    return;
  }
  bios_write_char_attr(' ', con_video.attribute, 1);
  bios_teletype(ch);
}

static void con_write_bytes(const char* text, std::size_t count) {
  // The pause poll, at once done while the tick stands, no pause waits and
  // type-ahead leaves the ring alone.
  if (uint16_t(bios_ticks()) != con_ring.last_tick || con_paused || con_typeahead == 0) con_poll_pause();
  if (con_video.bios_output) {
    for (std::size_t i = 0; i < count; ++i) con_bios_char(uint8_t(text[i]));
    return;
  }
  int row, col;
  con_get_cursor(&row, &col);
  // The window's size stays while a text is written.
  int last_row = con_last_output_row(), last_col = con_last_column();
  std::size_t i = 0;
  if (row < BIOS_ROWS) {
    // The common run of a carriage return and characters that stay on the
    // row: cells written in a row, as the steps would write them.
    if (count && text[0] == 13) col = 0, i = 1;
    std::size_t n = count - i;
    bool plain = col >= 0 && std::size_t(col) + n <= std::size_t(last_col);
    for (std::size_t k = i; plain && k < count; ++k) {
      uint8_t ch = uint8_t(text[k]);
      plain = !(ch < 14 && ((1u << ch) & ((1u << 7) | (1u << 8) | (1u << 10) | (1u << 13))));
    }
    if (plain) {
      uint8_t* cell = bios_video + (row * BIOS_COLS + col) * 2;
      for (; i < count; ++i, ++col, cell += 2) {
        cell[0] = uint8_t(text[i]);
        cell[1] = con_video.attribute;
      }
    }
  }
  for (; i < count; ++i) con_direct_step(uint8_t(text[i]), row, col, last_row, last_col);
  con_set_cursor(row, col);
}

void con_write_char(uint8_t ch) {
  char c = char(ch);
  con_write_bytes(&c, 1);
}

void con_write_text(const char* text) {
  std::size_t n = 0;
  while (text[n]) ++n;
  con_write_bytes(text, n);
}

void con_write_cell(uint8_t ch) { bios_write_char_attr(ch, con_video.attribute, 1); }

void con_put_char(uint8_t ch) { bios_write_char(ch, 1); }

// Characters from the cursor on; `attr` < 0 keeps the cells' attributes.
static void con_cells(const char* text, int attr) {
  int row, col;
  con_get_cursor(&row, &col);
  if (con_video.bios_output) {
    for (; *text; ++text) {
      if (attr < 0) bios_write_char(uint8_t(*text), 1);
      else bios_write_char_attr(uint8_t(*text), uint8_t(attr), 1);
      if (++col > con_last_column()) {
        col = 0;
        if (++row >= BIOS_ROWS) row = 0;
      }
      con_set_cursor(row, col);
    }
    return;
  }
  int cell = row * BIOS_COLS + col;
  for (; *text && cell < BIOS_ROWS * BIOS_COLS; ++text, ++cell) {
    bios_video[cell * 2] = uint8_t(*text);
    if (attr >= 0) bios_video[cell * 2 + 1] = uint8_t(attr);
  }
}

void con_write_text_attr(const char* text) { con_cells(text, con_video.attribute); }

void con_put_text(const char* text) { con_cells(text, -1); }

void con_detect_video() {
  uint8_t mode, cols, page;
  bios_get_mode(&mode, &cols, &page);
  con_video.mode = mode;
  con_video.columns = cols;
  con_video.page = page;
  con_video.attribute = (mode <= 3 || mode == 7) ? 7 : 0;
  con_video.segment = ((bios_data.equipment >> 4) & 3) == 3 ? 0xB000 : 0xB800;
}

void con_clear_window() {
  bios_scroll_up(0, con_video.attribute, con_video.win_top, con_video.win_left, con_video.win_bottom,
                 con_video.win_right);
}

void con_clear_screen() { bios_scroll_up(0, con_video.attribute, 0, 0, 24, 79); }

void con_clear_to_eol() {
  int row, col;
  con_get_cursor(&row, &col);
  int count = con_last_column() + 1 - col;
  if (count > 0) bios_write_char_attr(' ', con_video.attribute, uint16_t(count));
}

void con_scroll(int lines, int direction, uint16_t top_left, uint16_t bottom_right) {
  auto scroll = direction == 0 ? bios_scroll_up : bios_scroll_down;
  scroll(uint8_t(lines), con_video.window_colour, uint8_t(top_left >> 8), uint8_t(top_left),
         uint8_t(bottom_right >> 8), uint8_t(bottom_right));
}

static bool con_text_mode() { return con_video.mode <= 3 || con_video.mode == 7; }

void con_cursor_off() {
  if (con_text_mode()) bios_set_cursor_shape(0x0F00);
}

void con_cursor_on() {
  if (con_video.mode == 7) bios_set_cursor_shape(0x0A0B);
  else if (con_video.mode <= 3) bios_set_cursor_shape(0x0607);
}

void con_bell() { bios_teletype(7); }

void con_teletype(uint8_t ch) { bios_teletype(ch); }

// ---------------------------------------------------------------- DOS

// DOS asks the hook from now on; the hook asks what DOS itself would have asked.
void con_install_int24() {
  con_int24_active = con_int24_hook;
  dos_critical_handler = con_int24_hook;
}

int con_int24_hook(int error, int device) {
  int answer = con_int24_previous(error, device);
  if (answer == 1) return 1;
  if (answer == 2 && err_hooks.critical_abort) err_hooks.critical_abort();
  return 3;
}

int con_dos_extended_error() { return dos_extended_error(); }

void con_nop() {}
