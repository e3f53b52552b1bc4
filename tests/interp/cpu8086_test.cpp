// The 8086 interpreter against hand-computed results: arithmetic, logic,
// shifts, multiply and divide, decimal adjustment and their flags; string
// instructions with REP and segment overrides; the divide-error and single
// step interrupts; the 8086's own behaviour where later processors differ;
// and the stops (opcodes the 8086 does not have, ports, HLT, the budget).
#include "interp/cpu8086.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs tiny machine-code programs on the interpreter and compares registers, flags, stack and stop
// reason with values worked out by hand. Every test builds a Machine, which loads the bytes,
// appends a HLT and gives the segments fixed places; the test then sets registers or memory, calls
// run() and inspects what is left. Interrupts are observed without a handler: their vector points
// outside the code, so the run stops right after the interrupt frame was pushed.
constexpr uint16_t CF = FLAG_CF, PF = FLAG_PF, AF = FLAG_AF, ZF = FLAG_ZF, SF = FLAG_SF, OF = FLAG_OF;
// The mask for instructions that define all six flags. Others use a narrower one, as AND does,
// whose AF is undefined.
constexpr uint16_t ARITH = CF | PF | AF | ZF | SF | OF;

// Linear address is segment times 16 plus offset: 1000h * 16 + 0.
constexpr uint32_t CODE = 0x10000;  // 1000:0000

// A processor whose code (followed by HLT) sits at 1000:0000, with DS = ES =
// 2000h and the stack at 3000:1000.
struct Machine {
  // Zero-filled, so memory and vectors a test does not set read as 0. The processor keeps a
  // pointer into this buffer, so a copied Machine would still work on the memory of the one it was
  // copied from.
  std::vector<uint8_t> mem = std::vector<uint8_t>(CPU_MEMORY_SIZE);
  Cpu8086 c{};
  explicit Machine(const std::vector<uint8_t>& code) {
    std::copy(code.begin(), code.end(), mem.begin() + CODE);
    // Lets a program that runs off its end stop with CPU_STOP_HALT instead of executing zeros.
    mem[CODE + code.size()] = 0xF4;
    c.mem = mem.data();
    // In the order ES, CS, SS, DS. Data at offset 0 is therefore linear 20000h, and the first word
    // pushed lands at 30FFEh.
    c.seg = {0x2000, 0x1000, 0x3000, 0x2000};
    c.reg[REG_SP] = 0x1000;
    c.flags = FLAGS_FIXED;
    c.code_base = CODE;
    // Counts the added HLT too; reaching an address beyond this range ends the run with
    // CPU_STOP_OUTSIDE.
    c.code_size = uint32_t(code.size() + 1);
    // Ends a program that loops for ever, and is far more than the finite ones need.
    c.budget = 100000;
  }
  CpuStop run() { return cpu_run(c); }
  // Reads a word low byte first, from a linear address and without the segment wrap the processor
  // applies.
  uint16_t word(uint32_t linear) const { return uint16_t(mem[linear] | mem[linear + 1] << 8); }
};

// The registers a case sets before the run and checks after it; the others keep the Machine's
// values.
struct Regs {
  uint16_t ax, bx, cx, dx;
};

// One instruction or short sequence with its state before and after. The input flags are added to
// the fixed bits, and a mask of 0 leaves the resulting flags unchecked.
struct FlagCase {
  const char* what;
  std::vector<uint8_t> code;
  Regs in;
  uint16_t flags_in;
  Regs out;
  uint16_t flags_out;  // compared under mask: the flags Intel defines for it
  uint16_t mask;
};

}  // namespace

TEST(Cpu8086, ArithmeticAndFlags) {
  // Several rows pin behaviour later processors changed. A shift by 21h really shifts 33 times and
  // empties AL, where a masked count would shift once. AAA on 00FBh adds 6 to AL alone and gives
  // 0101h; adding 106h to AX would give 0201h. The branch rows tell by INC AX whether the jump was
  // taken: AX stays 0 if it was and becomes 1 if not.
  const FlagCase cases[] = {
      // clang-format off
      {"add al,bl overflow", {0x00, 0xD8}, {0x007F, 0x0001, 0, 0}, 0, {0x0080, 0x0001, 0, 0}, AF | SF | OF, ARITH},
      {"add ax,1 wraps", {0x05, 0x01, 0x00}, {0xFFFF, 0, 0, 0}, 0, {0x0000, 0, 0, 0}, CF | PF | AF | ZF, ARITH},
      {"adc al,0 with carry", {0x14, 0x00}, {0x00FF, 0, 0, 0}, CF, {0x0000, 0, 0, 0}, CF | PF | AF | ZF, ARITH},
      {"sub al,1 borrows", {0x2C, 0x01}, {0x0000, 0, 0, 0}, 0, {0x00FF, 0, 0, 0}, CF | PF | AF | SF, ARITH},
      {"sub ax,1 overflow", {0x2D, 0x01, 0x00}, {0x8000, 0, 0, 0}, 0, {0x7FFF, 0, 0, 0}, PF | AF | OF, ARITH},
      {"sbb al,bl with borrow", {0x18, 0xD8}, {0x0010, 0x000F, 0, 0}, CF, {0x0000, 0x000F, 0, 0}, PF | AF | ZF, ARITH},
      {"cmp al,5 keeps al", {0x3C, 0x05}, {0x0003, 0, 0, 0}, 0, {0x0003, 0, 0, 0}, CF | AF | SF, ARITH},
      {"and al,0Fh", {0x24, 0x0F}, {0x00F3, 0, 0, 0}, CF | OF, {0x0003, 0, 0, 0}, PF, CF | PF | ZF | SF | OF},
      {"xor ax,ax", {0x31, 0xC0}, {0x1234, 0, 0, 0}, CF | SF, {0, 0, 0, 0}, PF | ZF, CF | PF | ZF | SF | OF},
      {"or bl,80h (group 1)", {0x80, 0xCB, 0x80}, {0, 0x0001, 0, 0}, 0, {0, 0x0081, 0, 0}, PF | SF, CF | PF | ZF | SF | OF},
      {"add bx,-1 (83h sign-extends)", {0x83, 0xC3, 0xFF}, {0, 0x0005, 0, 0}, 0, {0, 0x0004, 0, 0}, CF | AF, ARITH},
      // clang-format on
      {"inc ax keeps CF", {0x40}, {0x7FFF, 0, 0, 0}, CF, {0x8000, 0, 0, 0}, CF | PF | AF | SF | OF, ARITH},
      {"dec cx to zero", {0x49}, {0, 0, 0x0001, 0}, 0, {0, 0, 0x0000, 0}, PF | ZF, ARITH},
      {"dec cx overflow", {0x49}, {0, 0, 0x8000, 0}, 0, {0, 0, 0x7FFF, 0}, PF | AF | OF, ARITH},
      {"inc byte bl (FEh)", {0xFE, 0xC3}, {0, 0x00FF, 0, 0}, 0, {0, 0x0000, 0, 0}, PF | AF | ZF, ARITH},
      {"neg al", {0xF6, 0xD8}, {0x0001, 0, 0, 0}, 0, {0x00FF, 0, 0, 0}, CF | PF | AF | SF, ARITH},
      {"neg al of 80h", {0xF6, 0xD8}, {0x0080, 0, 0, 0}, 0, {0x0080, 0, 0, 0}, CF | SF | OF, ARITH},
      {"not ax keeps flags", {0xF7, 0xD0}, {0x00FF, 0, 0, 0}, ZF, {0xFF00, 0, 0, 0}, ZF, ARITH},
      {"mul bl", {0xF6, 0xE3}, {0x0080, 0x0002, 0, 0}, 0, {0x0100, 0x0002, 0, 0}, CF | OF, CF | OF},
      {"mul bx", {0xF7, 0xE3}, {0x1234, 0x0010, 0, 0}, 0, {0x2340, 0x0010, 0, 0x0001}, CF | OF, CF | OF},
      {"imul bl fits", {0xF6, 0xEB}, {0x00FF, 0x0002, 0, 0}, CF | OF, {0xFFFE, 0x0002, 0, 0}, 0, CF | OF},
      // clang-format off
      {"imul bl overflows", {0xF6, 0xEB}, {0x0040, 0x0002, 0, 0}, 0, {0x0080, 0x0002, 0, 0}, CF | OF, CF | OF},
      // clang-format on
      {"imul bx", {0xF7, 0xEB}, {0xFFFF, 0x0003, 0, 0}, 0, {0xFFFD, 0x0003, 0, 0xFFFF}, 0, CF | OF},
      {"div bl", {0xF6, 0xF3}, {0x0107, 0x0010, 0, 0}, 0, {0x0710, 0x0010, 0, 0}, 0, 0},
      {"div bx", {0xF7, 0xF3}, {0x0000, 0x0003, 0, 0x0001}, 0, {0x5555, 0x0003, 0, 0x0001}, 0, 0},
      {"idiv bl rounds toward zero", {0xF6, 0xFB}, {0xFFF9, 0x0002, 0, 0}, 0, {0xFFFD, 0x0002, 0, 0}, 0, 0},
      {"idiv bx", {0xF7, 0xFB}, {0xFFF9, 0x0002, 0, 0xFFFF}, 0, {0xFFFD, 0x0002, 0, 0xFFFF}, 0, 0},
      {"cbw", {0x98}, {0x0080, 0, 0, 0}, 0, {0xFF80, 0, 0, 0}, 0, 0},
      {"cwd", {0x99}, {0x8000, 0, 0, 0}, 0, {0x8000, 0, 0, 0xFFFF}, 0, 0},
      {"shl al,1", {0xD0, 0xE0}, {0x0081, 0, 0, 0}, 0, {0x0002, 0, 0, 0}, CF | OF, CF | PF | ZF | SF | OF},
      {"shr al,1", {0xD0, 0xE8}, {0x0081, 0, 0, 0}, 0, {0x0040, 0, 0, 0}, CF | OF, CF | PF | ZF | SF | OF},
      // clang-format off
      {"sar al,1", {0xD0, 0xF8}, {0x0081, 0, 0, 0}, OF, {0x00C0, 0, 0, 0}, CF | PF | SF, CF | PF | ZF | SF | OF},
      // clang-format on
      {"rol al,1", {0xD0, 0xC0}, {0x0081, 0, 0, 0}, 0, {0x0003, 0, 0, 0}, CF | OF, CF | OF},
      {"ror al,1", {0xD0, 0xC8}, {0x0081, 0, 0, 0}, OF, {0x00C0, 0, 0, 0}, CF, CF | OF},
      {"rcl al,1", {0xD0, 0xD0}, {0x0080, 0, 0, 0}, 0, {0x0000, 0, 0, 0}, CF | OF, CF | OF},
      {"rcr al,1", {0xD0, 0xD8}, {0x0001, 0, 0, 0}, CF, {0x0080, 0, 0, 0}, CF | OF, CF | OF},
      {"shl ax,cl", {0xD3, 0xE0}, {0x1234, 0, 0x0004, 0}, 0, {0x2340, 0, 0x0004, 0}, CF, CF | PF | ZF | SF},
      {"rcl ax,cl through carry", {0xD3, 0xD0}, {0x8001, 0, 0x0002, 0}, CF, {0x0007, 0, 0x0002, 0}, 0, CF},
      {"ror ax,cl", {0xD3, 0xC8}, {0x0001, 0, 0x0004, 0}, 0, {0x1000, 0, 0x0004, 0}, 0, CF},
      // clang-format off
      {"shift count 0 keeps flags", {0xD2, 0xE0}, {0x00FF, 0, 0, 0}, CF | ZF, {0x00FF, 0, 0, 0}, CF | ZF, ARITH},
      {"shift counts are not masked", {0xD2, 0xE8}, {0x00FF, 0, 0x0021, 0}, CF, {0x0000, 0, 0x0021, 0}, PF | ZF, CF | PF | ZF | SF},
      {"sar by more than the width", {0xD3, 0xF8}, {0x8000, 0, 0x0020, 0}, 0, {0xFFFF, 0, 0x0020, 0}, CF | PF | SF, CF | PF | ZF | SF},
      {"daa", {0x27}, {0x003C, 0, 0, 0}, 0, {0x0042, 0, 0, 0}, AF | PF, CF | AF | PF | ZF | SF},
      {"daa carries", {0x27}, {0x009A, 0, 0, 0}, 0, {0x0000, 0, 0, 0}, CF | AF | PF | ZF, CF | AF | PF | ZF | SF},
      // clang-format on
      {"das", {0x2F}, {0x002B, 0, 0, 0}, 0, {0x0025, 0, 0, 0}, AF, CF | AF | PF | ZF | SF},
      {"das borrows", {0x2F}, {0x0000, 0, 0, 0}, CF, {0x00A0, 0, 0, 0}, CF | PF | SF, CF | AF | PF | ZF | SF},
      {"aaa", {0x37}, {0x000B, 0, 0, 0}, 0, {0x0101, 0, 0, 0}, CF | AF, CF | AF},
      {"aaa adds to al alone", {0x37}, {0x00FB, 0, 0, 0}, 0, {0x0101, 0, 0, 0}, CF | AF, CF | AF},
      {"aas", {0x3F}, {0x0205, 0, 0, 0}, AF, {0x010F, 0, 0, 0}, CF | AF, CF | AF},
      {"aam", {0xD4, 0x0A}, {0x003F, 0, 0, 0}, 0, {0x0603, 0, 0, 0}, PF, PF | ZF | SF},
      {"aad", {0xD5, 0x0A}, {0x0603, 0, 0, 0}, 0, {0x003F, 0, 0, 0}, PF, PF | ZF | SF},
      {"sahf", {0x9E}, {0xFF00, 0, 0, 0}, 0, {0xFF00, 0, 0, 0}, CF | PF | AF | ZF | SF, ARITH},
      {"lahf", {0x9F}, {0x0000, 0, 0, 0}, CF | ZF, {0x4300, 0, 0, 0}, CF | ZF, ARITH},
      {"xchg ax,bx", {0x93}, {0x1111, 0x2222, 0, 0}, 0, {0x2222, 0x1111, 0, 0}, 0, 0},
      {"mov ah,bl", {0x88, 0xDC}, {0x0011, 0x0022, 0, 0}, 0, {0x2211, 0x0022, 0, 0}, 0, 0},
      {"stc cmc cmc", {0xF9, 0xF5, 0xF5}, {0, 0, 0, 0}, 0, {0, 0, 0, 0}, CF, CF},
      {"loop counts down", {0xB9, 0x05, 0x00, 0x40, 0xE2, 0xFD}, {0, 0, 0, 0}, 0, {0x0005, 0, 0, 0}, 0, 0},
      {"jl taken on SF != OF", {0x7C, 0x01, 0x40}, {0, 0, 0, 0}, OF, {0, 0, 0, 0}, OF, OF},
      {"jg not taken on ZF", {0x7F, 0x01, 0x40}, {0, 0, 0, 0}, ZF, {1, 0, 0, 0}, 0, 0},
  };
  for (const FlagCase& t : cases) {
    // A fresh machine for each row, so no flag or register carries over to the next.
    Machine m(t.code);
    m.c.reg[REG_AX] = t.in.ax, m.c.reg[REG_BX] = t.in.bx, m.c.reg[REG_CX] = t.in.cx,
    m.c.reg[REG_DX] = t.in.dx;
    m.c.flags = uint16_t(FLAGS_FIXED | t.flags_in);
    // Without a normal halt the registers mean nothing, so this check ends the test while the
    // later ones let the remaining rows run.
    ASSERT_EQ(m.run(), CPU_STOP_HALT) << t.what;
    EXPECT_EQ(m.c.reg[REG_AX], t.out.ax) << t.what;
    EXPECT_EQ(m.c.reg[REG_BX], t.out.bx) << t.what;
    EXPECT_EQ(m.c.reg[REG_CX], t.out.cx) << t.what;
    EXPECT_EQ(m.c.reg[REG_DX], t.out.dx) << t.what;
    EXPECT_EQ(m.c.flags & t.mask, t.flags_out & t.mask) << t.what << std::hex << " flags " << m.c.flags;
    // Checked apart from the mask, because no instruction may clear the bits that always read as
    // 1.
    EXPECT_EQ(m.c.flags & FLAGS_FIXED, FLAGS_FIXED) << t.what;
  }
}

// Each part feeds the next: the copy puts the text at ES:0100, the scan searches it there, and the
// backward load reads from it through DS, which equals ES.
TEST(Cpu8086, StringInstructionsWithRepAndOverrides) {
  // rep movsb from CS:SI (override) to ES:DI; repne scasb for 'x'; std + lodsw.
  Machine m({
      0xBE, 0x20, 0x00,  // mov si, 20h
      0xBF, 0x00, 0x01,  // mov di, 100h
      0xB9, 0x05, 0x00,  // mov cx, 5
      0xFC,              // cld
      0xF3, 0x2E, 0xA4,  // rep cs: movsb
      0xBF, 0x00, 0x01,  // mov di, 100h
      0xB9, 0x05, 0x00,  // mov cx, 5
      0xB0, 'x',         // mov al, 'x'
      0xF2, 0xAE,        // repne scasb
      0x89, 0xCB,        // mov bx, cx
      0xFD,              // std
      0xBE, 0x02, 0x01,  // mov si, 102h
      0xAD,              // lodsw
      0xF4,
  });
  const char text[] = "abxde";
  // The listing has 31 bytes and the constructor adds one, so offset 20h is the first byte behind
  // the code. DS:0020 holds zeros, so the copy succeeds only if the CS override applies to every
  // repeat.
  std::copy(text, text + 5, m.mem.begin() + CODE + 0x20);
  // The limit concerns execution; the string behind it must still be readable as data.
  m.c.code_size = 0x20;
  EXPECT_EQ(m.run(), CPU_STOP_HALT);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&m.mem[0x20100]), 5), "abxde");
  EXPECT_EQ(m.c.reg[REG_BX], 2);  // found at the third byte: two left
  EXPECT_EQ(m.c.reg[REG_DI], 0x103);
  // Tells a match from a count that ran out. The instructions after the scan leave ZF alone, so it
  // can be checked at the end.
  EXPECT_TRUE(m.c.flags & ZF);
  EXPECT_EQ(m.c.reg[REG_AX], 'd' << 8 | 'x');  // bytes 102h, 103h
  // With the direction flag set, a word load moves SI down by 2, from 102h to 100h.
  EXPECT_EQ(m.c.reg[REG_SI], 0x100);
}

TEST(Cpu8086, RepeatedCompareStopsOnDifference) {
  Machine m({0xBE, 0x00, 0x00, 0xBF, 0x10, 0x00, 0xB9, 0x08, 0x00, 0xF3, 0xA6});  // repe cmpsb
  std::string a = "ABCDxFGH", b = "ABCDyFGH";
  // The two strings lie at DS:0000 and ES:0010, sixteen bytes apart in the same segment.
  std::copy(a.begin(), a.end(), m.mem.begin() + 0x20000);
  std::copy(b.begin(), b.end(), m.mem.begin() + 0x20010);
  EXPECT_EQ(m.run(), CPU_STOP_HALT);
  // The fifth pair differs, and the count and both pointers have already moved past it when the
  // repeat stops: 8 - 5 = 3 left, SI at 5.
  EXPECT_EQ(m.c.reg[REG_CX], 3);
  EXPECT_EQ(m.c.reg[REG_SI], 5);
  EXPECT_FALSE(m.c.flags & ZF);
  EXPECT_TRUE(m.c.flags & CF);  // 'x' < 'y'
}

TEST(Cpu8086, DivideErrorInterruptReturnsBehindTheDivision) {
  // Vector 0 points outside the code: the run stops there with the
  // interrupt frame on the stack.
  for (const std::vector<uint8_t>& code : {std::vector<uint8_t>{0xF6, 0xF3},     // div bl, bl = 0
                                           std::vector<uint8_t>{0xF6, 0xFB},     // idiv bl: -128
                                           std::vector<uint8_t>{0xF7, 0xF3},     // div bx: too large
                                           std::vector<uint8_t>{0xD4, 0x00}}) {  // aam 0
    Machine m(code);
    // A vector holds the offset first, then the segment, each low byte first.
    m.mem[0] = 0x34, m.mem[1] = 0x12, m.mem[2] = 0x00, m.mem[3] = 0xF0;  // F000:1234
    // FF00h is -256, and divided by 2 gives -128, a quotient the 8086 refuses although it fits a
    // signed byte.
    m.c.reg[REG_AX] = code[1] == 0xFB ? 0xFF00 : 0x0100;                 // -256 / 2 = -128
    // The divisor is 2 for IDIV, 1 for the word division and 0 otherwise. With DX = 2 the word
    // division is 20100h / 1, too large for AX; AAM ignores BX and divides by its own operand, 0.
    m.c.reg[REG_BX] = code[1] == 0xFB ? 2 : code[1] == 0xF3 && code[0] == 0xF7 ? 1 : 0;
    m.c.reg[REG_DX] = 0x0002;
    m.c.flags = FLAGS_FIXED | FLAG_IF;
    ASSERT_EQ(m.run(), CPU_STOP_OUTSIDE);
    EXPECT_EQ(m.c.seg[SEG_CS], 0xF000);
    EXPECT_EQ(m.c.ip, 0x1234);
    // Flags, CS and IP were pushed in that order, so IP lies lowest, at 3000:0FFA.
    EXPECT_EQ(m.c.reg[REG_SP], 0x1000 - 6);
    EXPECT_EQ(m.word(0x30FFA), 2);       // IP of the next instruction
    EXPECT_EQ(m.word(0x30FFC), 0x1000);  // CS
    EXPECT_EQ(m.word(0x30FFE), FLAGS_FIXED | FLAG_IF);
    // Interrupt entry clears IF only after the flags were saved, so the stacked copy above still
    // has it set.
    EXPECT_FALSE(m.c.flags & FLAG_IF);
    // Plays the handler's return: it pops the frame, which must lead behind the two-byte division
    // and bring IF back.
    cpu_iret(m.c);
    EXPECT_EQ(m.c.ip, 2);
    EXPECT_TRUE(m.c.flags & FLAG_IF);
  }
}

TEST(Cpu8086, EightySixQuirks) {
  Machine push_sp({0x54, 0x5B});  // push sp; pop bx
  EXPECT_EQ(push_sp.run(), CPU_STOP_HALT);
  // The 8086 stores SP after lowering it by 2; the 80286 and later would store 1000h.
  EXPECT_EQ(push_sp.c.reg[REG_BX], 0x0FFE);

  // A word at offset FFFFh takes its high byte from offset 0 of the segment.
  Machine wrap({0x8B, 0x07});  // mov ax, [bx]
  wrap.c.reg[REG_BX] = 0xFFFF;
  // The high byte is placed at the start of the segment; without the wrap it would be read from
  // 30000h, which holds 0.
  wrap.mem[0x2FFFF] = 0x34, wrap.mem[0x20000] = 0x12;
  EXPECT_EQ(wrap.run(), CPU_STOP_HALT);
  EXPECT_EQ(wrap.c.reg[REG_AX], 0x1234);

  // Addresses wrap at 1 MB: FFFF:0010 is linear 0.
  Machine high({0xA1, 0x10, 0x00});  // mov ax, [10h] with ds = FFFFh
  high.c.seg[SEG_DS] = 0xFFFF;
  // FFFFh * 16 + 10h is 100000h, one past the last address, and must come back to 0.
  high.mem[0] = 0xCD, high.mem[1] = 0xAB;
  EXPECT_EQ(high.run(), CPU_STOP_HALT);
  EXPECT_EQ(high.c.reg[REG_AX], 0xABCD);

  // POPF keeps the bits the 8086 reads as 1.
  Machine flags({0x31, 0xC0, 0x50, 0x9D, 0x9C, 0x5B});  // xor ax,ax; push ax; popf; pushf; pop bx
  EXPECT_EQ(flags.run(), CPU_STOP_HALT);
  // Zero was popped into the flags, so whatever PUSHF stores afterwards is exactly the fixed bits.
  EXPECT_EQ(flags.c.reg[REG_BX], FLAGS_FIXED);
}

TEST(Cpu8086, FarCallReturnAndSoftwareInterrupt) {
  // call far 1000:0010 -> retf 2 after a pushed word; int 21h leaves the code.
  std::vector<uint8_t> code(0x20, 0x90);
  const uint8_t head[] = {0xB8, 0x77, 0x00, 0x50, 0x9A, 0x10, 0x00, 0x00, 0x10, 0xCD, 0x21};
  std::copy(std::begin(head), std::end(head), code.begin());
  code[0x10] = 0x43;                                     // inc bx
  code[0x11] = 0xCA, code[0x12] = 0x02, code[0x13] = 0;  // retf 2
  Machine m(code);
  // Vector 21h lies at 21h * 4 = 84h.
  m.mem[0x84] = 0x00, m.mem[0x85] = 0x05, m.mem[0x86] = 0x00, m.mem[0x87] = 0xF0;  // F000:0500
  ASSERT_EQ(m.run(), CPU_STOP_OUTSIDE);
  EXPECT_EQ(m.c.reg[REG_BX], 1);
  // The word and the far return address bring SP down to 0FFAh, RETF 2 restores 1000h, and the
  // interrupt frame takes 6 again.
  EXPECT_EQ(m.c.reg[REG_SP], 0x1000 - 6);  // the pushed word went with RETF 2
  EXPECT_EQ(m.c.seg[SEG_CS], 0xF000);
  EXPECT_EQ(m.c.ip, 0x0500);
  // The first four instructions take 3 + 1 + 5 + 2 = 11 bytes.
  EXPECT_EQ(m.word(0x30FFA), 11);  // behind INT 21h
}

TEST(Cpu8086, SingleStepTrapsAfterEachInstruction) {
  Machine m({0x40, 0x40});
  m.mem[4] = 0x00, m.mem[5] = 0x02, m.mem[6] = 0x00, m.mem[7] = 0xF0;  // vector 1
  // Set before the first instruction, so the trap comes once that one has finished.
  m.c.flags = FLAGS_FIXED | FLAG_TF;
  ASSERT_EQ(m.run(), CPU_STOP_OUTSIDE);
  EXPECT_EQ(m.c.reg[REG_AX], 1);
  EXPECT_EQ(m.c.ip, 0x0200);
  // The saved IP is 1, pointing at the second INC, which has not run: AX is still 1.
  EXPECT_EQ(m.word(0x30FFA), 1);
}

TEST(Cpu8086, Stops) {
  struct Case {
    const char* what;
    std::vector<uint8_t> code;
    CpuStop stop;
  } cases[] = {
      {"pop cs", {0x0F}, CPU_STOP_UNDEFINED},
      {"80186 pusha", {0x60}, CPU_STOP_UNDEFINED},
      {"80186 shift by immediate", {0xC0, 0xE0, 0x02}, CPU_STOP_UNDEFINED},
      {"80186 enter", {0xC8, 0x00, 0x00, 0x00}, CPU_STOP_UNDEFINED},
      {"d6h", {0xD6}, CPU_STOP_UNDEFINED},
      {"f1h", {0xF1}, CPU_STOP_UNDEFINED},
      {"group 2 /6", {0xD0, 0xF0}, CPU_STOP_UNDEFINED},
      {"group 3 /1", {0xF6, 0xC8, 0x00}, CPU_STOP_UNDEFINED},
      {"group 4 /2", {0xFE, 0xD0}, CPU_STOP_UNDEFINED},
      {"group 5 /7", {0xFF, 0xF8}, CPU_STOP_UNDEFINED},
      {"far call to a register", {0xFF, 0xD8}, CPU_STOP_UNDEFINED},
      {"lea of a register", {0x8D, 0xC0}, CPU_STOP_UNDEFINED},
      {"mov cs,ax", {0x8E, 0xC8}, CPU_STOP_UNDEFINED},
      {"mov to segment 4", {0x8C, 0xE0}, CPU_STOP_UNDEFINED},
      {"pop r/m /1", {0x8F, 0xC8}, CPU_STOP_UNDEFINED},
      {"mov r/m,imm /1", {0xC6, 0xC8, 0x00}, CPU_STOP_UNDEFINED},
      {"prefixed undefined", {0x2E, 0xF3, 0x0F}, CPU_STOP_UNDEFINED},
      {"in al,60h", {0xE4, 0x60}, CPU_STOP_PORT},
      {"out dx,al", {0xEE}, CPU_STOP_PORT},
      {"jmp $", {0xEB, 0xFE}, CPU_STOP_BUDGET},
      {"prefixes for ever", {0x2E, 0x2E, 0x2E, 0x2E, 0xEB, 0xFA}, CPU_STOP_BUDGET},
      {"jump out of the code", {0xE9, 0x00, 0x10}, CPU_STOP_OUTSIDE},
  };
  for (const Case& t : cases) {
    Machine m(t.code);
    // The port for OUT DX,AL; the other rows do not depend on it.
    m.c.reg[REG_DX] = 0x3F8;
    m.mem[CODE + 0x40] = 0x40;
    EXPECT_EQ(m.run(), t.stop) << t.what;
    // For these two stops the instruction must look as if it never began: IP is back at its first
    // byte, prefixes included. In the prefixed row that is offset 0, not the undefined opcode at
    // offset 2. Budget and outside stops promise no such position here.
    if (t.stop == CPU_STOP_UNDEFINED || t.stop == CPU_STOP_PORT) {
      EXPECT_EQ(m.c.ip, 0) << t.what;  // the instruction's first byte
      EXPECT_EQ(m.c.op_ip, 0) << t.what;
    }
  }
  Machine port({0xEE});
  port.c.reg[REG_DX] = 0x3F8;
  port.run();
  // The refused port number is left for the caller, taken from DX in this form of OUT.
  EXPECT_EQ(port.c.port, 0x3F8);

  Machine spin({0x49, 0x75, 0xFD});  // dec cx / jnz: 2 instructions a turn
  spin.c.reg[REG_CX] = 0;
  spin.c.budget = 1001;
  EXPECT_EQ(spin.run(), CPU_STOP_BUDGET);
  // 1001 instructions are 500 full turns and one more DEC, so CX went down 501 times from 0. It
  // wraps to FE0Bh and never reaches zero, which would have ended the loop early.
  EXPECT_EQ(spin.c.reg[REG_CX], uint16_t(-501));
}
