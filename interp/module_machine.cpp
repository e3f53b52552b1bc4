// The machine of loaded modules. Every interrupt vector points into a
// stretch of the BIOS area where no module code lies, so an INT (or the
// divide error) stops the interpreter there and the vector's number says
// which service is asked for; the far return address of the call lies
// there too. The screen is shared by copying: the platform's video memory
// into the module's at the start and after each served interrupt, and back
// before each one and when the call ends, however it ends.
#include "interp/module_machine.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "interp/cpu8086.h"
#include "interp/error.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "services/console.h"

namespace {

constexpr uint16_t STUB_SEG = 0xF000;  // interrupt n is served at F000:4n
constexpr uint32_t STUB_LINEAR = 0xF0000;
constexpr uint16_t RETURN_OFF = 0x0400;  // the call's far return lands at F000:0400
constexpr uint16_t STACK_SEG = 0x0100, STACK_TOP = 0x3000;

uint8_t pending_scan = 0;  // second half of an extended key read through DOS

void put16(uint8_t* m, uint32_t at, uint16_t v) {
  m[at] = uint8_t(v);
  m[at + 1] = uint8_t(v >> 8);
}

uint32_t video_linear() { return bios_data.video_mode == 7 ? 0xB0000 : 0xB8000; }

// The interrupt vectors and the BIOS data a module may read.
void prepare(uint8_t* m) {
  for (uint16_t n = 0; n < 256; ++n) {
    put16(m, 4u * n, uint16_t(4 * n));
    put16(m, 4u * n + 2, STUB_SEG);
  }
  put16(m, 0x410, bios_data.equipment);
  m[0x449] = bios_data.video_mode;
  put16(m, 0x44A, bios_data.columns);
  m[0x450] = bios_data.cursor_col;
  m[0x451] = bios_data.cursor_row;
  put16(m, 0x460, bios_data.cursor_shape);
  m[0x462] = bios_data.page;
  put16(m, 0x463, bios_data.video_mode == 7 ? 0x3B4 : 0x3D4);
  uint32_t ticks = bios_ticks();
  put16(m, 0x46C, uint16_t(ticks));
  put16(m, 0x46E, uint16_t(ticks >> 16));
  m[0x484] = BIOS_ROWS - 1;
}

void video_in(uint8_t* m) {
  std::memcpy(m + video_linear(), bios_video, BIOS_VIDEO_SIZE);
  m[0x450] = bios_data.cursor_col;
  m[0x451] = bios_data.cursor_row;
}
void video_out(const uint8_t* m) { std::memcpy(bios_video, m + video_linear(), BIOS_VIDEO_SIZE); }

// The screen is the module's while it runs and the platform's while a
// service runs; whatever ends the call, the platform gets it back before an
// error message is written.
struct SharedScreen {
  uint8_t* m;
  bool module_owns = false;
  explicit SharedScreen(uint8_t* mem) : m(mem) { take(); }
  ~SharedScreen() { give_back(); }
  SharedScreen(const SharedScreen&) = delete;
  SharedScreen& operator=(const SharedScreen&) = delete;
  void take() {
    video_in(m);
    module_owns = true;
  }
  void give_back() {
    if (module_owns) video_out(m);
    module_owns = false;
  }
};

// ---- keyboard -----------------------------------------------------------------

// The BIOS key word of a key code (scan codes of the common keys kept).
uint16_t key_word(uint16_t key) {
  if (key >= 256) return uint16_t((key - 256) << 8);
  switch (key) {
    case KEY_ESC: return 0x011B;
    case KEY_ENTER: return 0x1C0D;
    case 8: return 0x0E08;
    case 9: return 0x0F09;
    default: return key;
  }
}
uint16_t wait_key_word() { return key_word(con_wait_key()); }
// The next key word without taking it, 0 when none waits.
uint16_t peek_key_word() {
  if (!con_key_pressed()) return 0;
  return key_word(con_ring.esc_count ? uint16_t(KEY_ESC) : con_ring.slots[con_ring.read]);
}
// A character as DOS reads it: an extended key gives 0, then its scan code.
uint8_t dos_char(uint16_t word) {
  auto ch = uint8_t(word);
  if (ch == 0) pending_scan = uint8_t(word >> 8);
  return ch;
}

// ---- INT 21h ---------------------------------------------------------------------

void set_zf(Cpu8086& c, bool on) { c.flags = uint16_t(on ? c.flags | FLAG_ZF : c.flags & ~FLAG_ZF); }

void dos_put_char(uint8_t ch) {
  if (ch != 9) return bios_teletype(ch);
  do bios_teletype(' ');
  while (bios_data.cursor_col % 8);
}

void dos_put_string(Cpu8086& c) {
  uint16_t ds = c.seg[SEG_DS], off = c.reg[REG_DX];
  for (uint32_t n = 0; n < 0x10000; ++n, ++off) {
    uint8_t ch = c.mem[cpu_linear(ds, off)];
    if (ch == '$') break;
    dos_put_char(ch);
  }
}

// Function 0Ah: a line into the buffer at DS:DX (maximum, count, text, CR).
void dos_read_line(Cpu8086& c) {
  uint16_t ds = c.seg[SEG_DS], dx = c.reg[REG_DX];
  uint8_t* m = c.mem;
  int max = m[cpu_linear(ds, dx)];
  if (max == 0) return;
  int count = 0;
  for (;;) {
    uint16_t key = con_wait_key();
    if (key == 0 || key == KEY_ENTER) break;
    if (key == 8) {
      if (count) {
        --count;
        bios_teletype(8), bios_teletype(' '), bios_teletype(8);
      }
    } else if (key < 256 && key != KEY_ESC) {
      if (count < max - 1) {
        m[cpu_linear(ds, uint16_t(dx + 2 + count++))] = uint8_t(key);
        dos_put_char(uint8_t(key));
      } else {
        bios_bell();
      }
    }
  }
  m[cpu_linear(ds, uint16_t(dx + 2 + count))] = 13;
  m[cpu_linear(ds, uint16_t(dx + 1))] = uint8_t(count);
  bios_teletype(13);
}

bool serve_dos(Cpu8086& c) {
  uint8_t dl = uint8_t(c.reg[REG_DX]);
  switch (cpu_byte_reg(c, 4)) {
    case 0x02:
      dos_put_char(dl);
      cpu_set_byte_reg(c, REG_AX, dl);
      return true;
    case 0x06:
      if (dl != 0xFF) {
        bios_teletype(dl);
        cpu_set_byte_reg(c, REG_AX, dl);
      } else if (pending_scan) {
        cpu_set_byte_reg(c, REG_AX, pending_scan), pending_scan = 0, set_zf(c, false);
      } else if (peek_key_word()) {
        cpu_set_byte_reg(c, REG_AX, dos_char(wait_key_word())), set_zf(c, false);
      } else {
        cpu_set_byte_reg(c, REG_AX, 0), set_zf(c, true);
      }
      return true;
    case 0x07:
    case 0x08:
      if (pending_scan) cpu_set_byte_reg(c, REG_AX, pending_scan), pending_scan = 0;
      else cpu_set_byte_reg(c, REG_AX, dos_char(wait_key_word()));
      return true;
    case 0x09:
      dos_put_string(c);
      cpu_set_byte_reg(c, REG_AX, '$');
      return true;
    case 0x0A: dos_read_line(c); return true;
    case 0x2A: {
      DosDate d = dos_get_date();
      c.reg[REG_CX] = d.year;
      c.reg[REG_DX] = uint16_t(d.month << 8 | d.day);
      cpu_set_byte_reg(c, REG_AX, d.weekday);
      return true;
    }
    case 0x2C: {
      DosTime t = dos_get_time();
      c.reg[REG_CX] = uint16_t(t.hour << 8 | t.minute);
      c.reg[REG_DX] = uint16_t(t.second << 8 | t.hundredths);
      return true;
    }
    case 0x30: {
      DosVersion v = dos_version();
      c.reg[REG_AX] = uint16_t(v.minor << 8 | v.major);
      c.reg[REG_BX] = c.reg[REG_CX] = 0;
      return true;
    }
    default: return false;
  }
}

// ---- INT 10h and INT 16h ----------------------------------------------------------

bool serve_video(Cpu8086& c) {
  auto& g = c.reg;
  auto lo = [](uint16_t w) { return uint8_t(w); };
  auto hi = [](uint16_t w) { return uint8_t(w >> 8); };
  switch (hi(g[REG_AX])) {
    case 0x01: bios_set_cursor_shape(g[REG_CX]); return true;
    case 0x02: bios_set_cursor(hi(g[REG_DX]), lo(g[REG_DX])); return true;
    case 0x03: {
      uint8_t row, col;
      uint16_t shape;
      bios_get_cursor(&row, &col, &shape);
      g[REG_DX] = uint16_t(row << 8 | col);
      g[REG_CX] = shape;
      return true;
    }
    case 0x06:
    case 0x07: {
      auto scroll = hi(g[REG_AX]) == 6 ? bios_scroll_up : bios_scroll_down;
      scroll(lo(g[REG_AX]), hi(g[REG_BX]), hi(g[REG_CX]), lo(g[REG_CX]), hi(g[REG_DX]), lo(g[REG_DX]));
      return true;
    }
    case 0x08: g[REG_AX] = bios_read_char_attr(); return true;
    case 0x09: bios_write_char_attr(lo(g[REG_AX]), lo(g[REG_BX]), g[REG_CX]); return true;
    case 0x0A: bios_write_char(lo(g[REG_AX]), g[REG_CX]); return true;
    case 0x0E: bios_teletype(lo(g[REG_AX])); return true;
    case 0x0F: {
      uint8_t mode, columns, page;
      bios_get_mode(&mode, &columns, &page);
      g[REG_AX] = uint16_t(columns << 8 | mode);
      g[REG_BX] = uint16_t(page << 8 | lo(g[REG_BX]));
      return true;
    }
    default: return false;
  }
}

bool serve_keyboard(Cpu8086& c) {
  switch (cpu_byte_reg(c, 4)) {
    case 0x00:
    case 0x10: c.reg[REG_AX] = wait_key_word(); return true;
    case 0x01:
    case 0x11: {
      uint16_t w = peek_key_word();
      if (w) c.reg[REG_AX] = w;
      set_zf(c, w == 0);
      return true;
    }
    case 0x02:
    case 0x12: cpu_set_byte_reg(c, REG_AX, bios_shift_state()); return true;
    default: return false;
  }
}

bool serve(Cpu8086& c, uint8_t n) {
  switch (n) {
    case 0x10: return serve_video(c);
    case 0x16: return serve_keyboard(c);
    case 0x21: return serve_dos(c);
    default: return false;
  }
}

// ---- stops -----------------------------------------------------------------------

[[noreturn]] void stopped(int error, const char* text) { err_raise_text(error, text); }

[[noreturn]] void fail(const Cpu8086& c, CpuStop stop) {
  char text[64];
  switch (stop) {
    case CPU_STOP_UNDEFINED:
      std::snprintf(text, sizeof text, "%04X:%04X %02X", c.op_cs, c.op_ip,
                    c.mem[cpu_linear(c.op_cs, c.op_ip)]);
      stopped(ERR_MODULE_BAD_INSTRUCTION, text);
    case CPU_STOP_PORT:
      std::snprintf(text, sizeof text, "%04X:%04X port %04Xh", c.op_cs, c.op_ip, c.port);
      stopped(ERR_MODULE_PORT, text);
    case CPU_STOP_BUDGET:
      std::snprintf(text, sizeof text, "%lld", static_cast<long long>(module_step_limit()));
      stopped(ERR_MODULE_BUDGET, text);
    case CPU_STOP_HALT:
      std::snprintf(text, sizeof text, "%04X:%04X", c.op_cs, c.op_ip);
      stopped(ERR_MODULE_HALTED, text);
    default:
      std::snprintf(text, sizeof text, "%04X:%04X", c.seg[SEG_CS], c.ip);
      stopped(ERR_MODULE_OUTSIDE_CODE, text);
  }
}

// Interrupt n was asked for and nothing serves it; CS:IP is its return address.
[[noreturn]] void fail_interrupt(const Cpu8086& c, uint8_t n) {
  char text[64];
  std::snprintf(text, sizeof text, "%04X:%04X", c.seg[SEG_CS], c.ip);
  if (n == 0) stopped(ERR_MODULE_DIVIDE_BY_ZERO, text);
  std::snprintf(text, sizeof text, "INT %02Xh AH=%02Xh %04X:%04X", n, cpu_byte_reg(c, 4), c.seg[SEG_CS],
                c.ip);
  stopped(ERR_MODULE_BAD_INTERRUPT, text);
}

}  // namespace

int64_t module_step_limit() {
  const char* v = std::getenv("VARNO_MODULE_STEPS");
  long long n = v ? std::atoll(v) : 0;
  return n > 0 ? n : MODULE_DEFAULT_STEPS;
}

uint8_t* module_memory() {
  static std::unique_ptr<uint8_t[]> space;
  if (!space) space = std::make_unique<uint8_t[]>(CPU_MEMORY_SIZE);
  return space.get();
}

void module_run(uint32_t base, uint32_t size, uint32_t argument) {
  uint8_t* m = module_memory();
  prepare(m);
  SharedScreen screen(m);
  pending_scan = 0;
  Cpu8086 c{};
  c.mem = m;
  c.code_base = base;
  c.code_size = size;
  c.budget = module_step_limit();
  auto arg_seg = uint16_t(argument >> 16);
  c.seg = {arg_seg, uint16_t(base >> 4), STACK_SEG, arg_seg};
  c.reg[REG_BX] = uint16_t(argument);
  c.reg[REG_SP] = STACK_TOP;
  c.flags = FLAGS_FIXED | FLAG_IF;
  cpu_push(c, STUB_SEG);
  cpu_push(c, RETURN_OFF);
  for (;;) {
    CpuStop stop = cpu_run(c);
    uint32_t at = cpu_linear(c.seg[SEG_CS], c.ip);
    if (stop == CPU_STOP_OUTSIDE && at == STUB_LINEAR + RETURN_OFF) return;
    bool interrupt =
        stop == CPU_STOP_OUTSIDE && at >= STUB_LINEAR && at < STUB_LINEAR + RETURN_OFF && at % 4 == 0;
    if (!interrupt) {
      screen.give_back();
      fail(c, stop);
    }
    auto n = uint8_t((at - STUB_LINEAR) / 4);
    cpu_iret(c);
    screen.give_back();
    if (!serve(c, n)) fail_interrupt(c, n);
    screen.take();
  }
}
