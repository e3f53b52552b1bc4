// The value stack. Slots are assigned to entries on first use, and cleared
// then, so a short expression touches only the slots it needs and nothing
// ever reads a value that no producer of this evaluation wrote.
#include "interp/value_stack.h"

#include <cmath>
#include <cstring>

#include "interp/error.h"
#include "interp/eval.h"

ValueFrame* value_base = nullptr;
int value_sp = -1;
int arg_frame_top = 0;
int arg_frame_base = 0;
int arg_count = 0;
ValueSlot* eval_result_slot = nullptr;

// Work areas belong to the table engine.
int area_current_number();
void rel_sync_child(int area);

namespace {

void clear_slot(ValueSlot& slot) { val_clear(slot); }

// The slot of entry k, assigned (and cleared) when first used. Raises 999
// when the expression needs more entries than the frame has.
ValueSlot& assign_entry(int k) {
  ValueFrame& f = *value_base;
  if (k >= VALUE_ENTRIES) err_raise(ERR_EXPRESSION_OPERATION);
  while (f.assigned < k) {
    ++f.assigned;
    f.entry[f.assigned] = &f.area[f.assigned - 1];
    clear_slot(*f.entry[f.assigned]);
  }
  return *f.entry[k];
}

}  // namespace

void val_frame_open(ValueFrame& frame, ValueSlot& result) {
  frame.entry[0] = &result;
  frame.assigned = 0;
  value_base = &frame;
  value_sp = -1;
  arg_frame_top = 0;
  arg_frame_base = 0;
  eval_result_slot = &result;
}

ValueSlot& val_assign_entry(int k) { return assign_entry(k); }
void val_stack_fail(int error) { err_raise(error); }

ValueSlot& val_entry(int k) { return assign_entry(k); }

void op_begin_arguments() {
  if (arg_frame_top >= ARG_FRAMES) err_raise(ERR_EXPRESSION_OPERATION);
  value_base->arg_frame[arg_frame_top++] = static_cast<int8_t>(value_sp);
}

ValueSlot& val_pop_frame() {
  if (arg_frame_top <= arg_frame_base) err_raise(ERR_EXPRESSION_OPERATION);
  int saved = value_base->arg_frame[--arg_frame_top];
  if (value_sp < saved) err_raise(ERR_BAD_EXPRESSION_OPERAND);
  arg_count = value_sp - saved;
  ValueSlot& first = assign_entry(saved + 1);
  value_sp = saved + 1;
  if (arg_count == 0) clear_slot(first);
  return first;
}

ValueSlot& val_pop_frame_count(int& count) {
  ValueSlot& first = val_pop_frame();
  count = arg_count;
  return first;
}

ValueSlot& val_argument(int k) { return assign_entry(value_sp + k - 1); }

void val_int_to_num(ValueSlot& slot) {
  if (slot.type != VT_INTEGER) return;
  slot.real = slot.integer;
  slot.info = 0;
  slot.type = VT_NUMBER;
}

int16_t num_to_short_clamped(double x) {
  if (std::isnan(x) || x <= 0) return 0;
  if (x >= 32767) return 32767;
  return static_cast<int16_t>(x);
}

int16_t val_to_int_range(const ValueSlot& slot, int32_t min, int32_t max, int error) {
  int32_t v;
  if (slot.type == VT_INTEGER) {
    v = slot.integer;
  } else if (slot.type == VT_NUMBER) {
    v = num_to_short_clamped(slot.real);
  } else {
    expr_error(ERR_BAD_ARGUMENT);
    return static_cast<int16_t>(min);
  }
  if (v < min) {
    if (error) expr_error(error);
    return static_cast<int16_t>(min);
  }
  if (v > max) {
    if (error) expr_error(error);
    return static_cast<int16_t>(max);
  }
  return static_cast<int16_t>(v);
}

int val_area_argument(int k) {
  if (arg_count < k) return area_current_number();
  int area = val_to_int_range(val_argument(k), 1, 10, ERR_AREA_RANGE);
  rel_sync_child(area);
  return area;
}
