// 8086 interpreter: operand decoding, the arithmetic and logic with their
// flags, and one handler per opcode in a 256-entry table. The 8086's own
// behaviour is kept where it differs from later processors: PUSH SP pushes
// the decremented value, shift counts are not masked, IDIV refuses the most
// negative quotient, the divide error returns to the next instruction, and
// the opcodes Intel lists as not used (0Fh, 60h-6Fh, C0h, C1h, C8h, C9h,
// D6h, F1h and the unused group members) stop the run. Flags that Intel
// leaves undefined are left as they were, except where noted.
#include "interp/cpu8086.h"

#include <bit>
#include <cstring>

// Runs 8086 machine code held in a Cpu8086 by fetching one opcode at a time and calling its
// handler through the OPS table. cpu_run checks the code range and the budget, records where the
// instruction starts, clears the prefix state and dispatches; a handler ends the run by setting
// c.stop. Handlers share the Cpu8086 as their state and take the instruction stream in encoding
// order: decode reads the ModRM byte and displacement first, and immediates are fetched after it.
// Operands then go through get_rm and set_rm, and the flags come from alu, inc_dec, shift and the
// adjustment helpers. Prefixes leave override_seg and rep behind for the handler that op_prefix
// dispatches next.
static_assert(std::endian::native == std::endian::little, "byte registers overlay the words");

namespace {

using Cpu = Cpu8086;
using OpFn = void (*)(Cpu&, uint8_t);

// The flags that alu and inc_dec rebuild on each call. IF, DF and TF lie outside this mask, so
// arithmetic leaves them as they were.
constexpr uint16_t ARITH_FLAGS = FLAG_CF | FLAG_PF | FLAG_AF | FLAG_ZF | FLAG_SF | FLAG_OF;

// PF for each byte value: set when the number of one bits is even. 03h has two one bits and gives
// PF; 01h has one and gives 0.
constexpr std::array<uint8_t, 256> PARITY = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[size_t(i)] = std::popcount(unsigned(i)) % 2 ? 0 : FLAG_PF;
  return t;
}();

// Top bit, value mask and bit count of an operand type. Results are computed in 32 bits, so
// carries out of the operand stay visible until MASK cuts them off.
template <typename T> constexpr uint32_t SIGN = sizeof(T) == 1 ? 0x80u : 0x8000u;
template <typename T> constexpr uint32_t MASK = sizeof(T) == 1 ? 0xFFu : 0xFFFFu;
template <typename T> constexpr int BITS = sizeof(T) * 8;

// ---- memory, fetch and registers --------------------------------------------

inline uint8_t read8(const Cpu& c, uint16_t seg, uint16_t off) { return c.mem[cpu_linear(seg, off)]; }
// Byte access to a segment:offset pair. Word access goes through cpu_read16 and cpu_write16
// instead, because the second byte needs its own offset wrap.
inline void write8(Cpu& c, uint16_t seg, uint16_t off, uint8_t v) { c.mem[cpu_linear(seg, off)] = v; }

// ip is 16 bits wide, so the increment wraps from FFFFh to 0 and fetching goes on at the start of
// the same code segment.
inline uint8_t fetch8(Cpu& c) { return c.mem[cpu_linear(c.seg[SEG_CS], c.ip++)]; }
inline uint16_t fetch16(Cpu& c) {
  // The low byte is fetched in its own statement because C++ does not fix the order in which the
  // two operands of | are evaluated, and both fetches move ip.
  uint16_t lo = fetch8(c);
  return uint16_t(lo | fetch8(c) << 8);
}

// Maps the 8-bit register number of an instruction to a byte of the word registers: the low two
// bits choose the word, bit 2 its high half. Number 3 gives byte 6 (BL), number 4 gives byte 1
// (AH) and number 7 gives byte 7 (BH). This relies on the little-endian layout asserted above.
inline uint8_t& r8(Cpu& c, int r) { return reinterpret_cast<uint8_t*>(c.reg.data())[(r & 3) * 2 + (r >> 2)]; }
// The register array is in the encoding order of the instruction set, so register fields index it
// directly. The reference is live: a later change of the register shows through it.
inline uint16_t& r16(Cpu& c, int r) { return c.reg[size_t(r)]; }

// clang-format off
inline void set_flag(Cpu& c, uint16_t flag, bool on) { c.flags = uint16_t(on ? c.flags | flag : c.flags & ~flag); }
// clang-format on
inline bool flag(const Cpu& c, uint16_t f) { return c.flags & f; }

// Ends the run with ip back at the first byte of the instruction, prefixes included, so the caller
// sees the instruction that was refused and not the middle of it.
void stop_undefined(Cpu& c) {
  c.stop = CPU_STOP_UNDEFINED;
  c.ip = c.op_ip;
}

// ---- ModRM operands ----------------------------------------------------------

struct Operand {
  // With mod 3, rm is a register number and seg and off stay 0. In the other modes the operand is
  // in memory; reg is a register number or, in the group opcodes, selects the operation.
  uint8_t mod, reg, rm;
  uint16_t seg, off;  // memory operands: segment value and offset
};

// Reads the ModRM byte and its displacement, leaving ip at the immediate if there is one. It must
// run once per instruction and before immediates are fetched. 46h FEh, for example, splits into
// mod 1, reg 0, rm 6 and addresses SS:[BP-2].
Operand decode(Cpu& c) {
  uint8_t b = fetch8(c);
  Operand o{uint8_t(b >> 6), uint8_t((b >> 3) & 7), uint8_t(b & 7), 0, 0};
  if (o.mod == 3) return o;
  const auto& g = c.reg;
  int seg = SEG_DS;
  uint16_t off = 0;
  switch (o.rm) {
    case 0: off = uint16_t(g[REG_BX] + g[REG_SI]); break;
    case 1: off = uint16_t(g[REG_BX] + g[REG_DI]); break;
    // Address forms based on BP default to the stack segment, the others to DS.
    case 2: off = uint16_t(g[REG_BP] + g[REG_SI]), seg = SEG_SS; break;
    case 3: off = uint16_t(g[REG_BP] + g[REG_DI]), seg = SEG_SS; break;
    case 4: off = g[REG_SI]; break;
    case 5: off = g[REG_DI]; break;
    case 6:
      // The slot for plain [BP] encodes a direct 16-bit address, which stays in DS. [BP] itself
      // therefore has to be written with a zero displacement byte.
      if (o.mod == 0) off = fetch16(c);
      else off = g[REG_BP], seg = SEG_SS;
      break;
    default: off = g[REG_BX]; break;
  }
  // A byte displacement is sign-extended, a word one is added as it is; either way the offset
  // wraps at 64 KB. The direct address above has mod 0 and gets no second displacement.
  if (o.mod == 1) off = uint16_t(off + int8_t(fetch8(c)));
  else if (o.mod == 2) off = uint16_t(off + fetch16(c));
  // An override replaces the default for BP forms too, so it is applied after the address form has
  // chosen its segment.
  if (c.override_seg >= 0) seg = c.override_seg;
  // The segment's value is copied, not its number. A handler that later loads that segment
  // register or a base register still uses the address worked out here.
  o.seg = c.seg[size_t(seg)];
  o.off = off;
  return o;
}

// Reads the operand afresh from its register or memory address. set_rm uses the same Operand, so a
// read-modify-write handler decodes once and reaches the same place twice.
template <typename T> T get_rm(Cpu& c, const Operand& o) {
  if constexpr (sizeof(T) == 1) return o.mod == 3 ? r8(c, o.rm) : read8(c, o.seg, o.off);
  else return o.mod == 3 ? r16(c, o.rm) : cpu_read16(c, o.seg, o.off);
}
template <typename T> void set_rm(Cpu& c, const Operand& o, T v) {
  if constexpr (sizeof(T) == 1) {
    if (o.mod == 3) r8(c, o.rm) = v;
    else write8(c, o.seg, o.off, v);
  } else {
    if (o.mod == 3) r16(c, o.rm) = v;
    else cpu_write16(c, o.seg, o.off, v);
  }
}
template <typename T> T& reg_of(Cpu& c, int r) {
  if constexpr (sizeof(T) == 1) return r8(c, r);
  else return r16(c, r);
}
// Fetches an immediate of the operand's width, for handlers written as templates. Call it after
// decode, since the displacement comes first in the code.
template <typename T> T fetch_imm(Cpu& c) {
  if constexpr (sizeof(T) == 1) return fetch8(c);
  else return fetch16(c);
}

// The data segment of the current instruction (DS unless overridden).
uint16_t data_seg(const Cpu& c) { return c.seg[size_t(c.override_seg >= 0 ? c.override_seg : int(SEG_DS))]; }

// ---- arithmetic and logic ------------------------------------------------------

// SF, ZF and PF of a result already cut to its width, into f.
template <typename T> uint16_t szp(uint32_t r) {
  // Parity looks at the low byte even when the result is a word.
  uint16_t f = PARITY[r & 0xFF];
  if (r == 0) f |= FLAG_ZF;
  if (r & SIGN<T>) f |= FLAG_SF;
  return f;
}

// The order is the encoding: op_alu takes the value from bits 3 to 5 of the opcode and op_group1
// from the reg field, so the members must not be reordered.
enum AluOp { ALU_ADD, ALU_OR, ALU_ADC, ALU_SBB, ALU_AND, ALU_SUB, ALU_XOR, ALU_CMP };

// One of the eight group-1 operations; the flags as Intel gives them (AF
// cleared by the logical ones). CMP returns a's value unchanged.
template <typename T> T alu(Cpu& c, int op, T a, T b) {
  // Both operands are widened to 32 bits so that a carry shows above the operand's width and y +
  // borrow cannot wrap. FFh plus a borrow is 100h, which compares correctly as greater than FFh.
  uint32_t x = a, y = b, r;
  uint16_t f = 0;
  switch (op) {
    case ALU_ADD:
    case ALU_ADC: {
      uint32_t carry = op == ALU_ADC && flag(c, FLAG_CF) ? 1 : 0;
      r = x + y + carry;
      // This needs the sum before it is masked below.
      if (r > MASK<T>) f |= FLAG_CF;
      // Overflow means both operands have the same sign and the result has the other. 7Fh + 01h =
      // 80h: x^r is FFh and y^r is 81h, both with bit 7 set, so OF is set.
      if ((x ^ r) & (y ^ r) & SIGN<T>) f |= FLAG_OF;
      break;
    }
    case ALU_SUB:
    case ALU_SBB:
    case ALU_CMP: {
      uint32_t borrow = op == ALU_SBB && flag(c, FLAG_CF) ? 1 : 0;
      r = x - y - borrow;
      if (y + borrow > x) f |= FLAG_CF;
      // A subtraction overflows when the operands differ in sign and the result does not keep the
      // sign of x. 80h - 01h = 7Fh sets OF.
      if ((x ^ y) & (x ^ r) & SIGN<T>) f |= FLAG_OF;
      break;
    }
    case ALU_OR: r = x | y; break;
    case ALU_AND: r = x & y; break;
    default: r = x ^ y; break;
  }
  r &= MASK<T>;
  // Bit 4 of x ^ y ^ r is the carry or borrow into bit 4. For 0Fh + 01h = 10h the value is 1Eh,
  // whose bit 4 sets AF.
  if (op != ALU_OR && op != ALU_AND && op != ALU_XOR) f |= uint16_t((x ^ y ^ r) & FLAG_AF);
  c.flags = uint16_t((c.flags & ~ARITH_FLAGS) | f | szp<T>(r));
  return op == ALU_CMP ? a : T(r);
}

// INC and DEC keep the old CF, which is why they do not go through alu; loops that carry through
// several words rely on it. OF is set when stepping up to the sign value (7Fh to 80h) or down from
// it (80h to 7Fh).
template <typename T> T inc_dec(Cpu& c, T a, bool dec) {
  uint32_t r = (dec ? a - 1u : a + 1u) & MASK<T>;
  uint16_t f = uint16_t(c.flags & FLAG_CF);
  // Adding or subtracting 1 changes bit 4 exactly when a carry or borrow leaves the low four bits.
  if ((a ^ r) & 0x10) f |= FLAG_AF;
  if (dec ? a == SIGN<T> : r == SIGN<T>) f |= FLAG_OF;
  c.flags = uint16_t((c.flags & ~ARITH_FLAGS) | f | szp<T>(r));
  return T(r);
}

// Group 2: rotates and shifts by count (not masked, as on the 8086).
// Returns false for the member Intel lists as not used (/6).
template <typename T> bool shift(Cpu& c, int op, const Operand& o, unsigned count) {
  // The reg field of the ModRM byte is the operation here: 0 to 3 are rotates, 4, 5 and 7 are
  // shifts.
  if (op == 6) return false;
  T v = get_rm<T>(c, o);
  // A count of zero, possible when it comes from CL, changes neither the operand nor a flag and
  // writes nothing back.
  if (count == 0) return true;
  constexpr int W = BITS<T>;
  uint32_t x = v, r = 0;
  bool cf = flag(c, FLAG_CF), of;
  auto msb = [](uint32_t y) { return (y & SIGN<T>) != 0; };
  auto next_msb = [](uint32_t y) { return (y & (SIGN<T> >> 1)) != 0; };
  // Rotates replace CF and OF and leave SF, ZF, AF and PF alone; the shifts below also set SF, ZF
  // and PF from the result.
  if (op < 4) {
    unsigned n;
    if (op == 0) {  // ROL
      // Reducing the count keeps the C++ shifts in range. A byte rotated by 8 keeps its value, but
      // CF is still taken from the result.
      n = count % W;
      r = (x << n | x >> (W - n)) & MASK<T>;
      cf = r & 1;
      of = msb(r) != cf;
    } else if (op == 1) {  // ROR
      n = count % W;
      r = (x >> n | x << (W - n)) & MASK<T>;
      cf = msb(r);
      of = msb(r) != next_msb(r);
    } else {  // RCL, RCR: W + 1 bits with the carry on top
      // The carry sits at bit W of a value W + 1 bits wide, so the rotation repeats after 9 or 17
      // steps. For RCL of byte 80h by 1 with CF set, w is 180h, becomes 101h after masking, and
      // gives result 01h with CF set.
      constexpr uint32_t WIDE = (2u << W) - 1;
      uint32_t w = x | uint32_t(cf) << W;
      n = count % (W + 1);
      if (n) w = (op == 2 ? (w << n | w >> (W + 1 - n)) : (w >> n | w << (W + 1 - n))) & WIDE;
      r = w & MASK<T>;
      cf = (w >> W) & 1;
      of = op == 2 ? msb(r) != cf : msb(r) != next_msb(r);
    }
    c.flags = uint16_t((c.flags & ~(FLAG_CF | FLAG_OF)) | (cf ? FLAG_CF : 0) | (of ? FLAG_OF : 0));
  } else {
    if (op == 4) {  // SHL, SAL
      // CF is the last bit shifted out. With a count equal to the width that is the old bit 0 and
      // the result is 0; beyond the width both CF and the result are 0.
      cf = count <= unsigned(W) && (x >> (W - count)) & 1;
      r = count < unsigned(W) ? (x << count) & MASK<T> : 0;
      of = msb(r) != cf;
    } else if (op == 5) {  // SHR
      cf = count <= unsigned(W) && (x >> (count - 1)) & 1;
      r = count < unsigned(W) ? x >> count : 0;
      // OF comes from the original top bit, since SHR brings a zero into the sign.
      of = msb(x);
    } else {  // SAR
      int32_t s = sizeof(T) == 1 ? int32_t(int8_t(v)) : int32_t(int16_t(v));
      // Past the width nothing but sign copies is left, so the count is capped at W. Byte 80h
      // shifted by 200 gives FFh with CF set, the same as shifting by 8.
      unsigned n = count < unsigned(W) ? count : unsigned(W);
      cf = (s >> (n - 1)) & 1;
      r = uint32_t(s >> n) & MASK<T>;
      of = false;
    }
    c.flags = uint16_t((c.flags & ~(FLAG_CF | FLAG_OF | FLAG_SF | FLAG_ZF | FLAG_PF)) | szp<T>(r) |
                       (cf ? FLAG_CF : 0) | (of ? FLAG_OF : 0));
  }
  set_rm<T>(c, o, T(r));
  return true;
}

// ---- stack and control transfer ---------------------------------------------------

void jump_short(Cpu& c, bool take) {
  // The displacement is fetched even when the jump is not taken, to move ip past it. It counts
  // from the following instruction, so EBh FEh (-2) jumps to itself.
  auto d = int8_t(fetch8(c));
  if (take) c.ip = uint16_t(c.ip + d);
}

// Conditions come in pairs: the upper three bits pick the test and the low bit inverts it. Opcode
// 75h gives n = 5, test 2 (ZF) inverted, so the jump is taken when ZF is clear.
bool condition(const Cpu& c, int n) {
  bool r;
  switch (n >> 1) {
    case 0: r = flag(c, FLAG_OF); break;
    case 1: r = flag(c, FLAG_CF); break;
    case 2: r = flag(c, FLAG_ZF); break;
    case 3: r = flag(c, FLAG_CF) || flag(c, FLAG_ZF); break;
    case 4: r = flag(c, FLAG_SF); break;
    case 5: r = flag(c, FLAG_PF); break;
    case 6: r = flag(c, FLAG_SF) != flag(c, FLAG_OF); break;
    default: r = flag(c, FLAG_ZF) || flag(c, FLAG_SF) != flag(c, FLAG_OF); break;
  }
  return (n & 1) ? !r : r;
}

// Pushes CS and then ip as the return address, in the order op_retf and cpu_iret pop them back.
// The caller must have fetched the whole instruction first, or the return would land inside it.
void far_call(Cpu& c, uint16_t seg, uint16_t off) {
  cpu_push(c, c.seg[SEG_CS]);
  cpu_push(c, c.ip);
  c.seg[SEG_CS] = seg;
  c.ip = off;
}

// ---- multiply and divide -------------------------------------------------------

template <typename T> void multiply(Cpu& c, T b, bool is_signed) {
  // CF and OF are set together when the upper half of the product carries information. 16 * 8 =
  // 128 still fits an unsigned byte, so MUL clears them, but it does not fit a signed byte, so
  // IMUL sets them.
  bool wide;
  if constexpr (sizeof(T) == 1) {
    uint8_t a = r8(c, REG_AX);
    if (is_signed) {
      int r = int8_t(a) * int8_t(b);
      c.reg[REG_AX] = uint16_t(r);
      wide = r != int8_t(r);
    } else {
      c.reg[REG_AX] = uint16_t(a * b);
      wide = c.reg[REG_AX] > 0xFF;
    }
  } else {
    uint16_t a = c.reg[REG_AX];
    if (is_signed) {
      // The factors are sign-extended before the product is formed; the unsigned case widens to
      // uint32_t so that FFFFh * FFFFh does not overflow a signed int.
      int32_t r = int32_t(int16_t(a)) * int16_t(b);
      c.reg[REG_AX] = uint16_t(r);
      c.reg[REG_DX] = uint16_t(uint32_t(r) >> 16);
      wide = r != int16_t(r);
    } else {
      uint32_t r = uint32_t(a) * b;
      c.reg[REG_AX] = uint16_t(r);
      c.reg[REG_DX] = uint16_t(r >> 16);
      wide = r > 0xFFFF;
    }
  }
  c.flags = uint16_t((c.flags & ~(FLAG_CF | FLAG_OF)) | (wide ? FLAG_CF | FLAG_OF : 0));
}

// False on a divide error (zero divisor or a quotient that does not fit).
template <typename T> bool divide(Cpu& c, T b, bool is_signed) {
  // Failure returns before the registers are written, so AX and DX still hold the dividend when
  // the caller raises interrupt 0.
  if (b == 0) return false;
  constexpr int W = BITS<T>;
  // A byte divisor divides AX and a word divisor divides DX:AX. The quotient is then checked
  // against the half-size register: 0100h / 2 = 128 passes unsigned and leaves AX = 0080h, but
  // fails signed, where the limit is 127.
  uint32_t dividend = sizeof(T) == 1 ? c.reg[REG_AX] : uint32_t(c.reg[REG_DX]) << 16 | c.reg[REG_AX];
  int64_t q, r;
  if (is_signed) {
    // 64-bit arithmetic keeps the most negative dividend divided by -1 from overflowing in C++;
    // the limit check then refuses the quotient.
    int64_t a = sizeof(T) == 1 ? int64_t(int16_t(dividend)) : int64_t(int32_t(dividend));
    int64_t d = sizeof(T) == 1 ? int64_t(int8_t(b)) : int64_t(int16_t(b));
    q = a / d;
    r = a % d;
    int64_t limit = (int64_t(1) << (W - 1)) - 1;  // the 8086 refuses -128 and -32768 too
    if (q > limit || q < -limit) return false;
  } else {
    q = dividend / b;
    r = dividend % b;
    if (q > int64_t(MASK<T>)) return false;
  }
  if constexpr (sizeof(T) == 1) {
    c.reg[REG_AX] = uint16_t((uint32_t(r) & 0xFF) << 8 | (uint32_t(q) & 0xFF));
  } else {
    c.reg[REG_AX] = uint16_t(q);
    c.reg[REG_DX] = uint16_t(r);
  }
  return true;
}

// ---- string instructions -----------------------------------------------------

enum StringOp { STR_MOVS, STR_CMPS, STR_STOS, STR_LODS, STR_SCAS };

// Performs one element of a string instruction. The source segment follows an override, while the
// DI side stays in ES. The comparing forms set flags through alu and store nothing.
template <typename T> void string_step(Cpu& c, int op, uint16_t src_seg, int step) {
  auto& g = c.reg;
  uint16_t es = c.seg[SEG_ES];
  auto load = [&](uint16_t seg, uint16_t off) -> T {
    if constexpr (sizeof(T) == 1) return read8(c, seg, off);
    else return cpu_read16(c, seg, off);
  };
  auto store = [&](uint16_t seg, uint16_t off, T v) {
    if constexpr (sizeof(T) == 1) write8(c, seg, off, v);
    else cpu_write16(c, seg, off, v);
  };
  switch (op) {
    case STR_MOVS: store(es, g[REG_DI], load(src_seg, g[REG_SI])); break;
    case STR_CMPS: alu<T>(c, ALU_CMP, load(src_seg, g[REG_SI]), load(es, g[REG_DI])); break;
    case STR_STOS: store(es, g[REG_DI], reg_of<T>(c, REG_AX)); break;
    case STR_LODS: reg_of<T>(c, REG_AX) = load(src_seg, g[REG_SI]); break;
    default: alu<T>(c, ALU_CMP, reg_of<T>(c, REG_AX), load(es, g[REG_DI])); break;
  }
  // STOS and SCAS do not use SI, and LODS does not use DI, so those indexes stay put. Both wrap at
  // 64 KB.
  if (op != STR_STOS && op != STR_SCAS) g[REG_SI] = uint16_t(g[REG_SI] + step);
  if (op != STR_LODS) g[REG_DI] = uint16_t(g[REG_DI] + step);
}

template <typename T> void string_op(Cpu& c, int op) {
  // The direction flag turns the step negative, by 1 for bytes and 2 for words.
  int step = flag(c, FLAG_DF) ? -int(sizeof(T)) : int(sizeof(T));
  uint16_t src = data_seg(c);
  if (!c.rep) return string_step<T>(c, op, src, step);
  bool compares = op == STR_CMPS || op == STR_SCAS;
  // CX is tested first, so a repeat with CX = 0 does nothing and leaves the flags as they were.
  while (c.reg[REG_CX]) {
    // Each repetition costs one unit of budget. SI, DI and CX already hold the progress, so going
    // back to op_ip, which includes the prefixes, lets a later run finish the remaining elements.
    if (c.budget-- <= 0) {  // resumable: the instruction starts again
      c.stop = CPU_STOP_BUDGET;
      c.ip = c.op_ip;
      return;
    }
    string_step<T>(c, op, src, step);
    --c.reg[REG_CX];
    // F3h goes on while ZF is set, F2h while it is clear. CX has already been decremented, so it
    // counts the element that ended the scan. MOVS, STOS and LODS ignore which of the two prefixes
    // was used.
    if (compares && flag(c, FLAG_ZF) != (c.rep == 0xF3)) break;
  }
}

// ---- decimal adjustments ---------------------------------------------------------

void set_szp8(Cpu& c, uint8_t v) {
  // Leaves CF, AF and OF alone; the adjustment handlers set CF and AF themselves where they apply.
  c.flags = uint16_t((c.flags & ~(FLAG_SF | FLAG_ZF | FLAG_PF)) | szp<uint8_t>(v));
}

void op_daa_das(Cpu& c, uint8_t op) {
  // The original AL is kept because the second test looks at the value before the low-digit
  // correction. In DAA, 3Ch (from 15h + 27h) becomes 42h without carry; 9Ah (99h + 01h) becomes
  // A0h, then 00h with carry.
  uint8_t al = r8(c, REG_AX), old = al;
  bool old_cf = flag(c, FLAG_CF), cf = false, af = false, das = op == 0x2F;
  if ((al & 0x0F) > 9 || flag(c, FLAG_AF)) {
    cf = old_cf || (das ? al < 6 : al > 0xF9);
    al = uint8_t(das ? al - 6 : al + 6);
    af = true;
  }
  if (old > 0x99 || old_cf) {
    al = uint8_t(das ? al - 0x60 : al + 0x60);
    // For DAS, a borrow from the low-digit step stays in cf when this branch is not taken; DAA
    // clears it instead.
    cf = true;
  } else if (!das) {
    cf = false;
  }
  r8(c, REG_AX) = al;
  set_flag(c, FLAG_CF, cf);
  set_flag(c, FLAG_AF, af);
  set_szp8(c, al);
}

void op_aaa_aas(Cpu& c, uint8_t op) {
  // AL and AH are separate byte references, so a wrap of AL does not carry into AH; AH moves by
  // exactly 1.
  uint8_t& al = r8(c, REG_AX);
  uint8_t& ah = r8(c, 4);
  bool adjust = (al & 0x0F) > 9 || flag(c, FLAG_AF);
  if (adjust) {
    al = uint8_t(op == 0x37 ? al + 6 : al - 6);
    ah = uint8_t(op == 0x37 ? ah + 1 : ah - 1);
  }
  al &= 0x0F;
  set_flag(c, FLAG_CF, adjust);
  set_flag(c, FLAG_AF, adjust);
  set_szp8(c, al);
}

// The divisor is the byte after the opcode, not a fixed ten. With 0Ah, AL = 63 gives AH = 6 and AL
// = 3. Zero raises the divide interrupt and leaves AX unchanged.
void op_aam(Cpu& c, uint8_t) {
  uint8_t base = fetch8(c);
  if (base == 0) return cpu_interrupt(c, 0);
  uint8_t al = r8(c, REG_AX);
  r8(c, 4) = uint8_t(al / base);
  r8(c, REG_AX) = uint8_t(al % base);
  set_szp8(c, r8(c, REG_AX));
}

// The reverse of AAM: AH = 6 and AL = 3 with base 10 give AL = 63. Writing the byte to the whole
// of AX clears AH.
void op_aad(Cpu& c, uint8_t) {
  uint8_t base = fetch8(c);
  uint8_t al = uint8_t(r8(c, REG_AX) + r8(c, 4) * base);
  c.reg[REG_AX] = al;
  set_szp8(c, al);
}

// ---- opcode handlers --------------------------------------------------------------

void op_undefined(Cpu& c, uint8_t) { stop_undefined(c); }

// 00h-3Dh without the prefixes and adjustments: op r/m,reg / reg,r/m / acc,imm.
void op_alu(Cpu& c, uint8_t op) {
  // Bits 3 to 5 choose the operation, the low three bits the operand form: 0 and 1 write to r/m, 2
  // and 3 to the register, 4 and 5 use the accumulator with an immediate.
  int kind = (op >> 3) & 7;
  switch (op & 7) {
    case 0: {
      Operand o = decode(c);
      uint8_t r = alu<uint8_t>(c, kind, get_rm<uint8_t>(c, o), r8(c, o.reg));
      // CMP skips the write so that a comparison does not store to memory. The register forms can
      // assign without a test, since alu hands back the first operand for CMP.
      if (kind != ALU_CMP) set_rm<uint8_t>(c, o, r);
      break;
    }
    case 1: {
      Operand o = decode(c);
      uint16_t r = alu<uint16_t>(c, kind, get_rm<uint16_t>(c, o), r16(c, o.reg));
      if (kind != ALU_CMP) set_rm<uint16_t>(c, o, r);
      break;
    }
    case 2: {
      Operand o = decode(c);
      r8(c, o.reg) = alu<uint8_t>(c, kind, r8(c, o.reg), get_rm<uint8_t>(c, o));
      break;
    }
    case 3: {
      Operand o = decode(c);
      r16(c, o.reg) = alu<uint16_t>(c, kind, r16(c, o.reg), get_rm<uint16_t>(c, o));
      break;
    }
    case 4: r8(c, REG_AX) = alu<uint8_t>(c, kind, r8(c, REG_AX), fetch8(c)); break;
    default: c.reg[REG_AX] = alu<uint16_t>(c, kind, c.reg[REG_AX], fetch16(c)); break;
  }
}

// Bits 3 and 4 of the opcode are the segment number, as in the segment registers' own encoding.
void op_push_seg(Cpu& c, uint8_t op) { cpu_push(c, c.seg[size_t(op >> 3)]); }
void op_pop_seg(Cpu& c, uint8_t op) { c.seg[size_t(op >> 3)] = cpu_pop(c); }

// Prefixes: segment overrides, LOCK, REP/REPNE; each counts against the
// budget so that a run of prefixes cannot loop for ever.
OpFn const* dispatch_table();
// Collects prefixes until another opcode appears, then runs that opcode's handler directly, so
// prefix and instruction form one step of cpu_run. When several segment overrides stand in a row
// the last one counts.
void op_prefix(Cpu& c, uint8_t op) {
  for (;;) {
    // The segment number is in bits 3 and 4: 26h gives 0 (ES), 2Eh 1 (CS), 36h 2 (SS), 3Eh 3 (DS).
    // LOCK (F0h) is accepted without effect.
    if (op == 0xF2 || op == 0xF3) c.rep = op;
    else if (op != 0xF0) c.override_seg = int8_t((op >> 3) & 3);
    op = fetch8(c);
    bool prefix =
        op == 0x26 || op == 0x2E || op == 0x36 || op == 0x3E || op == 0xF0 || op == 0xF2 || op == 0xF3;
    if (!prefix) break;
    if (c.budget-- <= 0) {
      c.stop = CPU_STOP_BUDGET;
      return;
    }
  }
  dispatch_table()[op](c, op);
}

void op_inc_reg(Cpu& c, uint8_t op) { r16(c, op & 7) = inc_dec<uint16_t>(c, r16(c, op & 7), false); }
void op_dec_reg(Cpu& c, uint8_t op) { r16(c, op & 7) = inc_dec<uint16_t>(c, r16(c, op & 7), true); }
void op_push_reg(Cpu& c, uint8_t op) {
  // PUSH SP stores SP after the decrement on the 8086.
  c.reg[REG_SP] = uint16_t(c.reg[REG_SP] - 2);
  cpu_write16(c, c.seg[SEG_SS], c.reg[REG_SP], r16(c, op & 7));
}
void op_pop_reg(Cpu& c, uint8_t op) {
  // The pop moves SP before the register is written, so POP SP ends with the popped value and not
  // with the incremented pointer.
  uint16_t v = cpu_pop(c);
  r16(c, op & 7) = v;
}

void op_jcc(Cpu& c, uint8_t op) { jump_short(c, condition(c, op & 15)); }

// 80h-83h: group 1 with an immediate (83h: a byte sign-extended to a word).
void op_group1(Cpu& c, uint8_t op) {
  Operand o = decode(c);
  if (op == 0x81 || op == 0x83) {
    // The immediate is fetched after decode has taken the displacement. For 83h a byte FFh becomes
    // FFFFh, so small negative constants need one byte.
    uint16_t b = op == 0x81 ? fetch16(c) : uint16_t(int8_t(fetch8(c)));
    uint16_t r = alu<uint16_t>(c, o.reg, get_rm<uint16_t>(c, o), b);
    if (o.reg != ALU_CMP) set_rm<uint16_t>(c, o, r);
  } else {
    uint8_t b = fetch8(c);
    uint8_t r = alu<uint8_t>(c, o.reg, get_rm<uint8_t>(c, o), b);
    if (o.reg != ALU_CMP) set_rm<uint8_t>(c, o, r);
  }
}

void op_test_rm(Cpu& c, uint8_t op) {
  // TEST is an AND whose result is dropped; only the flags that alu sets remain.
  Operand o = decode(c);
  if (op & 1) alu<uint16_t>(c, ALU_AND, get_rm<uint16_t>(c, o), r16(c, o.reg));
  else alu<uint8_t>(c, ALU_AND, get_rm<uint8_t>(c, o), r8(c, o.reg));
}

void op_xchg_rm(Cpu& c, uint8_t op) {
  Operand o = decode(c);
  if (op & 1) {
    // The old value is held in a temporary because the first store overwrites it. The address in o
    // was fixed by decode, so exchanging a register that took part in it does no harm.
    uint16_t t = get_rm<uint16_t>(c, o);
    set_rm<uint16_t>(c, o, r16(c, o.reg));
    r16(c, o.reg) = t;
  } else {
    uint8_t t = get_rm<uint8_t>(c, o);
    set_rm<uint8_t>(c, o, r8(c, o.reg));
    r8(c, o.reg) = t;
  }
}

void op_mov_rm(Cpu& c, uint8_t op) {
  Operand o = decode(c);
  switch (op & 3) {
    case 0: set_rm<uint8_t>(c, o, r8(c, o.reg)); break;
    case 1: set_rm<uint16_t>(c, o, r16(c, o.reg)); break;
    case 2: r8(c, o.reg) = get_rm<uint8_t>(c, o); break;
    default: r16(c, o.reg) = get_rm<uint16_t>(c, o); break;
  }
}

void op_mov_from_seg(Cpu& c, uint8_t) {
  Operand o = decode(c);
  // There are four segment registers, so reg values 4 to 7 name none. The check comes before the
  // access, which would otherwise index past them.
  if (o.reg > 3) return stop_undefined(c);
  set_rm<uint16_t>(c, o, c.seg[o.reg]);
}

void op_mov_to_seg(Cpu& c, uint8_t) {
  Operand o = decode(c);
  // Loading CS this way would move execution without setting ip, so it is refused along with the
  // values that name no segment register.
  if (o.reg > 3 || o.reg == SEG_CS) return stop_undefined(c);
  c.seg[o.reg] = get_rm<uint16_t>(c, o);
}

void op_lea(Cpu& c, uint8_t) {
  Operand o = decode(c);
  // LEA takes the offset alone, without reading memory, and a register operand has no address. A
  // segment override has no effect on the result.
  if (o.mod == 3) return stop_undefined(c);
  r16(c, o.reg) = o.off;
}

void op_pop_rm(Cpu& c, uint8_t) {
  Operand o = decode(c);
  if (o.reg != 0) return stop_undefined(c);
  set_rm<uint16_t>(c, o, cpu_pop(c));
}

void op_xchg_ax(Cpu& c, uint8_t op) {
  uint16_t t = c.reg[REG_AX];
  c.reg[REG_AX] = r16(c, op & 7);
  r16(c, op & 7) = t;
}

void op_cbw(Cpu& c, uint8_t) { c.reg[REG_AX] = uint16_t(int8_t(r8(c, REG_AX))); }
void op_cwd(Cpu& c, uint8_t) { c.reg[REG_DX] = c.reg[REG_AX] & 0x8000 ? 0xFFFF : 0; }

void op_call_far(Cpu& c, uint8_t) {
  // The offset comes before the segment in the code, and both must be fetched before far_call
  // saves ip.
  uint16_t off = fetch16(c);
  uint16_t seg = fetch16(c);
  far_call(c, seg, off);
}

void op_nop(Cpu&, uint8_t) {}
void op_pushf(Cpu& c, uint8_t) { cpu_push(c, c.flags); }
// Only the writable bits are taken from the stack; the fixed ones are forced on whatever the
// program pushed.
void op_popf(Cpu& c, uint8_t) { c.flags = uint16_t((cpu_pop(c) & FLAGS_WRITABLE) | FLAGS_FIXED); }
void op_sahf(Cpu& c, uint8_t) {
  // Replaces the low byte of the flags from AH. The high byte, with OF, DF, IF and TF, is kept.
  c.flags = uint16_t((c.flags & 0xFF00) | (r8(c, 4) & FLAGS_WRITABLE & 0xFF) | (FLAGS_FIXED & 0xFF));
}
void op_lahf(Cpu& c, uint8_t) { r8(c, 4) = uint8_t(c.flags); }

void op_mov_acc_mem(Cpu& c, uint8_t op) {
  // These forms carry a plain 16-bit offset and no ModRM byte, so the segment comes from data_seg,
  // which honours an override. Bit 1 of the opcode selects the store direction.
  uint16_t off = fetch16(c);
  uint16_t seg = data_seg(c);
  switch (op & 3) {
    case 0: r8(c, REG_AX) = read8(c, seg, off); break;
    case 1: c.reg[REG_AX] = cpu_read16(c, seg, off); break;
    case 2: write8(c, seg, off, r8(c, REG_AX)); break;
    default: cpu_write16(c, seg, off, c.reg[REG_AX]); break;
  }
}

void op_string(Cpu& c, uint8_t op) {
  int kind;
  switch (op & 0xFE) {
    case 0xA4: kind = STR_MOVS; break;
    case 0xA6: kind = STR_CMPS; break;
    case 0xAA: kind = STR_STOS; break;
    case 0xAC: kind = STR_LODS; break;
    default: kind = STR_SCAS; break;
  }
  if (op & 1) string_op<uint16_t>(c, kind);
  else string_op<uint8_t>(c, kind);
}

void op_test_acc(Cpu& c, uint8_t op) {
  if (op & 1) alu<uint16_t>(c, ALU_AND, c.reg[REG_AX], fetch16(c));
  else alu<uint8_t>(c, ALU_AND, r8(c, REG_AX), fetch8(c));
}

void op_mov_reg8_imm(Cpu& c, uint8_t op) { r8(c, op & 7) = fetch8(c); }
void op_mov_reg16_imm(Cpu& c, uint8_t op) { r16(c, op & 7) = fetch16(c); }

void op_ret(Cpu& c, uint8_t op) {
  // The count must be read before ip is replaced by the return address. It is added after the pop
  // and so removes the arguments that lie above that address.
  uint16_t extra = op == 0xC2 ? fetch16(c) : 0;
  c.ip = cpu_pop(c);
  c.reg[REG_SP] = uint16_t(c.reg[REG_SP] + extra);
}

void op_retf(Cpu& c, uint8_t op) {
  uint16_t extra = op == 0xCA ? fetch16(c) : 0;
  c.ip = cpu_pop(c);
  c.seg[SEG_CS] = cpu_pop(c);
  c.reg[REG_SP] = uint16_t(c.reg[REG_SP] + extra);
}

void op_load_far_pointer(Cpu& c, uint8_t op) {
  Operand o = decode(c);
  if (o.mod == 3) return stop_undefined(c);
  // The register may be part of the address and DS may be its segment (LDS SI,[SI]); both reads
  // use the copies in o, so the second one is unaffected by the first store.
  r16(c, o.reg) = cpu_read16(c, o.seg, o.off);
  c.seg[op == 0xC4 ? SEG_ES : SEG_DS] = cpu_read16(c, o.seg, uint16_t(o.off + 2));
}

void op_mov_rm_imm(Cpu& c, uint8_t op) {
  Operand o = decode(c);
  if (o.reg != 0) return stop_undefined(c);
  if (op & 1) set_rm<uint16_t>(c, o, fetch16(c));
  else set_rm<uint8_t>(c, o, fetch8(c));
}

void op_int3(Cpu& c, uint8_t) { cpu_interrupt(c, 3); }
void op_int(Cpu& c, uint8_t) { cpu_interrupt(c, fetch8(c)); }
void op_into(Cpu& c, uint8_t) {
  if (flag(c, FLAG_OF)) cpu_interrupt(c, 4);
}
void op_iret(Cpu& c, uint8_t) { cpu_iret(c); }

void op_group2(Cpu& c, uint8_t op) {
  Operand o = decode(c);
  // Bit 1 of the opcode selects CL as the count, otherwise the count is 1. CL is used whole, up to
  // 255.
  unsigned count = op & 2 ? r8(c, REG_CX) : 1;
  bool ok = op & 1 ? shift<uint16_t>(c, o.reg, o, count) : shift<uint8_t>(c, o.reg, o, count);
  if (!ok) stop_undefined(c);
}

void op_xlat(Cpu& c, uint8_t) {
  // AL is added to BX as an unsigned byte, and the sum wraps within the segment.
  r8(c, REG_AX) = read8(c, data_seg(c), uint16_t(c.reg[REG_BX] + r8(c, REG_AX)));
}

// ESC: the coprocessor's instructions; with no 8087 fitted only the
// operand is decoded.
void op_esc(Cpu& c, uint8_t) { decode(c); }

void op_loop(Cpu& c, uint8_t op) {
  bool take;
  if (op == 0xE3) {
    // JCXZ tests CX without changing it. The loop forms decrement first, so a loop entered with CX
    // = 0 wraps to FFFFh and runs 65536 times. The decrement leaves the flags alone, so LOOPE and
    // LOOPNE see ZF from the loop body.
    take = c.reg[REG_CX] == 0;
  } else {
    --c.reg[REG_CX];
    take = c.reg[REG_CX] != 0;
    if (op == 0xE0) take = take && !flag(c, FLAG_ZF);
    if (op == 0xE1) take = take && flag(c, FLAG_ZF);
  }
  jump_short(c, take);
}

void op_port(Cpu& c, uint8_t op) {
  // Port instructions are left to the caller: the run stops with the port number in c.port and ip
  // back at the instruction. The caller has to carry it out and move ip past it, or the next run
  // stops here again.
  c.port = op & 8 ? c.reg[REG_DX] : fetch8(c);
  c.ip = c.op_ip;
  c.stop = CPU_STOP_PORT;
}

void op_call_near(Cpu& c, uint8_t) {
  // The displacement is fetched first so that the pushed ip is the address after the instruction,
  // which is also the base of the jump.
  uint16_t d = fetch16(c);
  cpu_push(c, c.ip);
  c.ip = uint16_t(c.ip + d);
}
void op_jmp_near(Cpu& c, uint8_t) {
  uint16_t d = fetch16(c);
  c.ip = uint16_t(c.ip + d);
}
void op_jmp_far(Cpu& c, uint8_t) {
  uint16_t off = fetch16(c);
  // The new offset stays in a local until CS is loaded, since the segment word still has to be
  // fetched through the old CS:ip.
  c.seg[SEG_CS] = fetch16(c);
  c.ip = off;
}
void op_jmp_short(Cpu& c, uint8_t) { jump_short(c, true); }

// ip is already past the HLT, so running again continues with the next instruction.
void op_hlt(Cpu& c, uint8_t) { c.stop = CPU_STOP_HALT; }
void op_cmc(Cpu& c, uint8_t) { c.flags ^= FLAG_CF; }
void op_flag_set(Cpu& c, uint8_t op) {
  static constexpr uint16_t WHICH[3] = {FLAG_CF, FLAG_IF, FLAG_DF};
  // The opcodes come in clear/set pairs: F8h/F9h for CF, FAh/FBh for IF, FCh/FDh for DF. The low
  // bit is the new value.
  set_flag(c, WHICH[(op - 0xF8) >> 1], op & 1);
}

// F6h/F7h: TEST, NOT, NEG, MUL, IMUL, DIV, IDIV (/1 is not used).
template <typename T> void group3(Cpu& c) {
  Operand o = decode(c);
  // The operand is read before the operation is chosen. TEST then fetches its immediate, the one
  // member that has one, while NOT writes back without touching the flags.
  T v = get_rm<T>(c, o);
  switch (o.reg) {
    case 0: alu<T>(c, ALU_AND, v, fetch_imm<T>(c)); break;
    case 2: set_rm<T>(c, o, T(~v)); break;
    // NEG is computed as 0 - v, so CF is set for a nonzero operand, and 80h stays 80h with OF set.
    case 3: set_rm<T>(c, o, alu<T>(c, ALU_SUB, T(0), v)); break;
    case 4:
    case 5: multiply<T>(c, v, o.reg == 5); break;
    case 6:
    case 7:
      if (!divide<T>(c, v, o.reg == 7)) cpu_interrupt(c, 0);
      break;
    default: stop_undefined(c); break;
  }
}
void op_group3(Cpu& c, uint8_t op) {
  if (op & 1) group3<uint16_t>(c);
  else group3<uint8_t>(c);
}

// FEh: INC and DEC of a byte.
void op_group4(Cpu& c, uint8_t) {
  Operand o = decode(c);
  if (o.reg > 1) return stop_undefined(c);
  set_rm<uint8_t>(c, o, inc_dec<uint8_t>(c, get_rm<uint8_t>(c, o), o.reg == 1));
}

// FFh: INC, DEC, CALL, CALL far, JMP, JMP far, PUSH (/7 is not used).
void op_group5(Cpu& c, uint8_t) {
  Operand o = decode(c);
  // The far forms read a segment word after the offset, so they need a memory operand; a register
  // is refused before anything changes.
  if (o.reg == 7 || ((o.reg == 3 || o.reg == 5) && o.mod == 3)) return stop_undefined(c);
  uint16_t v = get_rm<uint16_t>(c, o);
  switch (o.reg) {
    case 0:
    case 1: set_rm<uint16_t>(c, o, inc_dec<uint16_t>(c, v, o.reg == 1)); break;
    case 2:
      cpu_push(c, c.ip);
      c.ip = v;
      break;
    // The target segment is read as an argument, before far_call pushes, so a pointer lying in the
    // stack area being written is still read intact.
    case 3: far_call(c, cpu_read16(c, o.seg, uint16_t(o.off + 2)), v); break;
    case 4: c.ip = v; break;
    case 5:
      c.seg[SEG_CS] = cpu_read16(c, o.seg, uint16_t(o.off + 2));
      c.ip = v;
      break;
    default:
      // PUSH SP through r/m stores the decremented value as well.
      c.reg[REG_SP] = uint16_t(c.reg[REG_SP] - 2);
      cpu_write16(c, c.seg[SEG_SS], c.reg[REG_SP], o.mod == 3 ? r16(c, o.rm) : v);
      break;
  }
}

// Built at compile time. Entries start as op_undefined, so an opcode that no line below claims
// stops the run. Later assignments override earlier ones, so their order matters.
constexpr std::array<OpFn, 256> OPS = [] {
  std::array<OpFn, 256> t{};
  t.fill(op_undefined);
  for (int op = 0; op < 0x40; ++op)
    if ((op & 7) < 6) t[size_t(op)] = op_alu;
  for (int s = 0; s < 4; ++s) {
    t[size_t(0x06 + 8 * s)] = op_push_seg;
    t[size_t(0x07 + 8 * s)] = op_pop_seg;
    t[size_t(0x26 + 8 * s)] = op_prefix;
  }
  // Must follow the loop above, which puts op_pop_seg here for s = 1.
  t[0x0F] = op_undefined;  // POP CS is not an 8086 instruction Intel lists
  t[0x27] = t[0x2F] = op_daa_das;
  t[0x37] = t[0x3F] = op_aaa_aas;
  for (int r = 0; r < 8; ++r) {
    t[size_t(0x40 + r)] = op_inc_reg;
    t[size_t(0x48 + r)] = op_dec_reg;
    t[size_t(0x50 + r)] = op_push_reg;
    t[size_t(0x58 + r)] = op_pop_reg;
    // 90h falls in this range as XCHG AX,AX, which changes nothing and so serves as NOP.
    t[size_t(0x90 + r)] = op_xchg_ax;
    t[size_t(0xB0 + r)] = op_mov_reg8_imm;
    t[size_t(0xB8 + r)] = op_mov_reg16_imm;
    t[size_t(0xD8 + r)] = op_esc;
  }
  for (int n = 0; n < 16; ++n) t[size_t(0x70 + n)] = op_jcc;
  for (int op = 0x80; op <= 0x83; ++op) t[size_t(op)] = op_group1;
  t[0x84] = t[0x85] = op_test_rm;
  t[0x86] = t[0x87] = op_xchg_rm;
  for (int op = 0x88; op <= 0x8B; ++op) t[size_t(op)] = op_mov_rm;
  t[0x8C] = op_mov_from_seg;
  t[0x8D] = op_lea;
  t[0x8E] = op_mov_to_seg;
  t[0x8F] = op_pop_rm;
  t[0x98] = op_cbw;
  t[0x99] = op_cwd;
  t[0x9A] = op_call_far;
  t[0x9B] = op_nop;  // WAIT: no coprocessor to wait for
  t[0x9C] = op_pushf;
  t[0x9D] = op_popf;
  t[0x9E] = op_sahf;
  t[0x9F] = op_lahf;
  for (int op = 0xA0; op <= 0xA3; ++op) t[size_t(op)] = op_mov_acc_mem;
  for (int op : {0xA4, 0xA5, 0xA6, 0xA7, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}) t[size_t(op)] = op_string;
  t[0xA8] = t[0xA9] = op_test_acc;
  t[0xC2] = t[0xC3] = op_ret;
  t[0xC4] = t[0xC5] = op_load_far_pointer;
  t[0xC6] = t[0xC7] = op_mov_rm_imm;
  t[0xCA] = t[0xCB] = op_retf;
  t[0xCC] = op_int3;
  t[0xCD] = op_int;
  t[0xCE] = op_into;
  t[0xCF] = op_iret;
  for (int op = 0xD0; op <= 0xD3; ++op) t[size_t(op)] = op_group2;
  t[0xD4] = op_aam;
  t[0xD5] = op_aad;
  t[0xD7] = op_xlat;
  for (int op = 0xE0; op <= 0xE3; ++op) t[size_t(op)] = op_loop;
  for (int op : {0xE4, 0xE5, 0xE6, 0xE7, 0xEC, 0xED, 0xEE, 0xEF}) t[size_t(op)] = op_port;
  t[0xE8] = op_call_near;
  t[0xE9] = op_jmp_near;
  t[0xEA] = op_jmp_far;
  t[0xEB] = op_jmp_short;
  t[0xF0] = t[0xF2] = t[0xF3] = op_prefix;
  t[0xF4] = op_hlt;
  t[0xF5] = op_cmc;
  for (int op = 0xF8; op <= 0xFD; ++op) t[size_t(op)] = op_flag_set;
  t[0xF6] = t[0xF7] = op_group3;
  t[0xFE] = op_group4;
  t[0xFF] = op_group5;
  return t;
}();

// Lets op_prefix reach the table: OPS refers to op_prefix and must be defined after it, so
// op_prefix goes through this function, declared ahead.
OpFn const* dispatch_table() { return OPS.data(); }

}  // namespace

uint16_t cpu_read16(const Cpu8086& c, uint16_t seg, uint16_t off) {
  // The high byte of a word at offset FFFFh comes from offset 0 of the segment.
  return uint16_t(c.mem[cpu_linear(seg, off)] | c.mem[cpu_linear(seg, uint16_t(off + 1))] << 8);
}

// Like the read, the high byte of a word at offset FFFFh goes to offset 0 of the same segment.
void cpu_write16(Cpu8086& c, uint16_t seg, uint16_t off, uint16_t value) {
  c.mem[cpu_linear(seg, off)] = uint8_t(value);
  c.mem[cpu_linear(seg, uint16_t(off + 1))] = uint8_t(value >> 8);
}

uint8_t cpu_byte_reg(const Cpu8086& c, int r) {
  return reinterpret_cast<const uint8_t*>(c.reg.data())[(r & 3) * 2 + (r >> 2)];
}
void cpu_set_byte_reg(Cpu8086& c, int r, uint8_t value) { r8(c, r) = value; }

void cpu_push(Cpu8086& c, uint16_t value) {
  // SP points at the last pushed word, so it is lowered before the write and raised after the read
  // in cpu_pop. It wraps at 64 KB without a check.
  c.reg[REG_SP] = uint16_t(c.reg[REG_SP] - 2);
  cpu_write16(c, c.seg[SEG_SS], c.reg[REG_SP], value);
}

uint16_t cpu_pop(Cpu8086& c) {
  uint16_t v = cpu_read16(c, c.seg[SEG_SS], c.reg[REG_SP]);
  c.reg[REG_SP] = uint16_t(c.reg[REG_SP] + 2);
  return v;
}

void cpu_interrupt(Cpu8086& c, uint8_t n) {
  // The flags are pushed before IF and TF are cleared, so cpu_iret brings back the interrupted
  // program's settings.
  cpu_push(c, c.flags);
  c.flags = uint16_t(c.flags & ~(FLAG_IF | FLAG_TF));
  // Vectors are four bytes each from address 0, offset first. For n = 21h the offset is at 84h and
  // the segment at 86h. The return address is the current ip, which a handler in this code has
  // already moved past the instruction.
  far_call(c, cpu_read16(c, 0, uint16_t(n * 4 + 2)), cpu_read16(c, 0, uint16_t(n * 4)));
}

void cpu_iret(Cpu8086& c) {
  c.ip = cpu_pop(c);
  c.seg[SEG_CS] = cpu_pop(c);
  c.flags = uint16_t((cpu_pop(c) & FLAGS_WRITABLE) | FLAGS_FIXED);
}

CpuStop cpu_run(Cpu8086& c) {
  // Clears the previous stop reason, so a run can be resumed by calling again once the caller has
  // dealt with it and supplied budget.
  c.stop = CPU_RUNNING;
  c.flags |= FLAGS_FIXED;
  for (;;) {
    uint32_t at = cpu_linear(c.seg[SEG_CS], c.ip);
    // One unsigned comparison covers both ends: an address below code_base wraps to a large
    // number. It tests the first byte of each instruction, not its operands, and comes before the
    // budget check, so leaving the range is reported even with no budget left.
    if (at - c.code_base >= c.code_size) [[unlikely]] {
      c.stop = CPU_STOP_OUTSIDE;
      break;
    }
    if (c.budget <= 0) [[unlikely]] {
      c.stop = CPU_STOP_BUDGET;
      break;
    }
    --c.budget;
    // Start of the instruction, for handlers that must go back to it: undefined opcodes, port
    // access and interrupted repeats.
    c.op_cs = c.seg[SEG_CS];
    c.op_ip = c.ip;
    // Prefix state belongs to one instruction. Without this reset an override or REP would leak
    // into the next; -1 means no override.
    c.override_seg = -1;
    c.rep = 0;
    // TF is sampled before the instruction runs, so the one that sets it is not trapped itself.
    bool trap = c.flags & FLAG_TF;
    uint8_t op = c.mem[at];
    ++c.ip;
    OPS[op](c, op);
    if (c.stop) [[unlikely]]
      break;
    // TF must also still be set afterwards: an interrupt taken by the instruction clears it, and
    // its handler then runs without single-stepping.
    if (trap && (c.flags & FLAG_TF)) [[unlikely]]
      cpu_interrupt(c, 1);
  }
  return c.stop;
}
