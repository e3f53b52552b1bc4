// The value stack: the evaluation frame with its argument frames,
// and the small conversions that operators and built-in functions share
// (integer widening, the integer argument reader, the work-area argument).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/error_list.h"
#include "services/value_slot.h"

// Type-pair key of two-operand dispatch: left letter * 256 + right letter.
constexpr unsigned type_pair(uint8_t left, uint8_t right) { return left * 256u + right; }

inline constexpr int VALUE_ENTRIES = 24;  // entry 0 is the caller's slot
inline constexpr int ARG_FRAMES = 23;

// One evaluation's stack, automatic storage of the evaluation entry.
struct ValueFrame {
  std::array<ValueSlot*, VALUE_ENTRIES> entry;
  std::array<ValueSlot, VALUE_ENTRIES - 1> area;  // slots of entries 1..23
  std::array<int8_t, ARG_FRAMES> arg_frame;       // saved value_sp per open frame
  int assigned;                                   // highest entry with a slot
};

extern ValueFrame* value_base;       // the current frame, or none
extern int value_sp;                 // top entry of the current frame; -1 when empty
extern int arg_frame_top;            // open argument frames of the current frame
extern int arg_frame_base;           // the first of them that this evaluation opened
extern int arg_count;                // arguments of the frame popped last
extern ValueSlot* eval_result_slot;  // result slot of the evaluation in progress

// Opens a fresh frame whose entry 0 is the caller's slot.
void val_frame_open(ValueFrame& frame, ValueSlot& result);

// Moves value_sp up one entry and returns its slot (still holding whatever a
// previous use left; a slot used for the first time starts cleared). Raises
// 999 when the frame is full.
inline ValueSlot& val_push();
// The top slot and the one below it (a binary operator's left operand).
// Compiled code is outside input: an operator that finds too few values on
// the stack refuses the code (903) instead of reading below the frame.
inline ValueSlot& val_top();
inline ValueSlot& val_below_top();
// Pops the top entry (999 on an empty stack).
inline void val_pop();
// Slot of entry k of the current frame (k <= value_sp + 1 after a pop).
ValueSlot& val_entry(int k);

// Closes the newest argument frame: arg_count = the entries pushed since it
// was opened; value_sp = the first argument's entry, whose slot is returned
// (cleared when there were no arguments). The second argument is at
// value_sp + 1, and so on.
ValueSlot& val_pop_frame();
ValueSlot& val_pop_frame_count(int& count);
// Argument k (1 = first) of the frame popped last.
ValueSlot& val_argument(int k);

void val_int_to_num(ValueSlot& slot);
int16_t val_to_int_range(const ValueSlot& slot, int32_t min, int32_t max, int error);
// The work area (1..10) named by optional argument k of a work-area function,
// its relation brought up to date; the current area when k was not given.
int val_area_argument(int k);

// The biased exponent with the sign of x.
inline int num_signed_exponent(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  int e = static_cast<int>((bits >> 52) & 0x7FF);
  return (bits >> 63) ? -e : e;
}
int16_t num_to_short_clamped(double x);

// The stack steps run for every item of every expression: inline, with the
// first use of an entry and the errors out of line.
ValueSlot& val_assign_entry(int k);
[[noreturn]] void val_stack_fail(int error);

inline ValueSlot& val_push() {
  int k = value_sp + 1;
  ValueSlot& slot = k <= value_base->assigned ? *value_base->entry[std::size_t(k)] : val_assign_entry(k);
  ++value_sp;
  return slot;
}
inline ValueSlot& val_top() {
  if (value_sp < 0) [[unlikely]]
    val_stack_fail(ERR_BAD_EXPRESSION_OPERAND);
  return *value_base->entry[std::size_t(value_sp)];
}
inline ValueSlot& val_below_top() {
  if (value_sp < 1) [[unlikely]]
    val_stack_fail(ERR_BAD_EXPRESSION_OPERAND);
  return *value_base->entry[std::size_t(value_sp - 1)];
}
inline void val_pop() {
  if (value_sp < 0) [[unlikely]]
    val_stack_fail(ERR_EXPRESSION_OPERATION);
  --value_sp;
}
