// 8086 interpreter: the registers and flags of one 8086/8088 over a 1 MB
// real-mode address space, and the run loop that executes its instructions
// as Intel documents them (flags, string instructions with REP, segment
// overrides, the divide-error interrupt, single step) through a table of
// opcode handlers. It knows nothing of DOS: it stops when the next
// instruction lies outside the code range (an interrupt vector, a return
// address), on an opcode the 8086 does not have, on port I/O, on HLT and
// when its instruction budget is spent; its caller decides what follows.
#pragma once
#include <array>
#include <cstdint>

inline constexpr uint32_t CPU_MEMORY_SIZE = 0x100000;

enum CpuReg : int { REG_AX, REG_CX, REG_DX, REG_BX, REG_SP, REG_BP, REG_SI, REG_DI };
enum CpuSeg : int { SEG_ES, SEG_CS, SEG_SS, SEG_DS };

enum CpuFlag : uint16_t {
  FLAG_CF = 0x0001,
  FLAG_PF = 0x0004,
  FLAG_AF = 0x0010,
  FLAG_ZF = 0x0040,
  FLAG_SF = 0x0080,
  FLAG_TF = 0x0100,
  FLAG_IF = 0x0200,
  FLAG_DF = 0x0400,
  FLAG_OF = 0x0800,
};
// Bits the 8086 always reads as 1 (bit 1 and bits 12 to 15).
inline constexpr uint16_t FLAGS_FIXED = 0xF002;
// The bits POPF, IRET and SAHF can change.
inline constexpr uint16_t FLAGS_WRITABLE = 0x0FD5;

enum CpuStop : uint8_t {
  CPU_RUNNING = 0,
  CPU_STOP_OUTSIDE,    // the next instruction lies outside the code range
  CPU_STOP_BUDGET,     // the instruction budget is spent
  CPU_STOP_UNDEFINED,  // an opcode the 8086 does not have (op_cs:op_ip)
  CPU_STOP_PORT,       // IN or OUT (port, op_cs:op_ip)
  CPU_STOP_HALT,       // HLT: nothing could ever wake the processor
};

struct Cpu8086 {
  std::array<uint16_t, 8> reg;  // by CpuReg
  std::array<uint16_t, 4> seg;  // by CpuSeg
  uint16_t ip;
  uint16_t flags;      // FLAGS_FIXED always set
  uint8_t* mem;        // CPU_MEMORY_SIZE bytes
  uint32_t code_base;  // linear range instructions may come from
  uint32_t code_size;
  int64_t budget;  // instructions still allowed
  CpuStop stop;
  uint16_t op_cs, op_ip;  // start of the instruction last begun
  uint16_t port;          // the port of a CPU_STOP_PORT
  int8_t override_seg;    // segment prefix of the current instruction, -1 none
  uint8_t rep;            // 0, 0xF2 (REPNE) or 0xF3 (REP, REPE)
};

// The linear address of seg:off (wrapping at 1 MB as the 8086 does).
inline uint32_t cpu_linear(uint16_t seg, uint16_t off) {
  return ((uint32_t(seg) << 4) + off) & (CPU_MEMORY_SIZE - 1);
}
uint16_t cpu_read16(const Cpu8086& c, uint16_t seg, uint16_t off);
void cpu_write16(Cpu8086& c, uint16_t seg, uint16_t off, uint16_t value);
// Byte registers by their encoding: AL CL DL BL AH CH DH BH.
uint8_t cpu_byte_reg(const Cpu8086& c, int r);
void cpu_set_byte_reg(Cpu8086& c, int r, uint8_t value);

void cpu_push(Cpu8086& c, uint16_t value);
uint16_t cpu_pop(Cpu8086& c);
// Interrupt n as the processor takes it: flags, CS and IP pushed, IF and TF
// cleared, CS:IP from vector n at 0000:4n.
void cpu_interrupt(Cpu8086& c, uint8_t n);
// The return half of IRET: IP, CS and flags popped.
void cpu_iret(Cpu8086& c);

// Runs from CS:IP until a stop, which it returns (also in c.stop).
CpuStop cpu_run(Cpu8086& c);
