// Evaluation entry, operand items and user-defined function calls.
//
// A function call runs the program through the DO machinery in a nested
// command loop called directly from here, so the evaluation's own frame stays
// alive on the host stack. What the function's program may overwrite is
// parked around the call, sized to what it holds: the stack globals, the
// mode, the values below the result entry (entry 0, the caller's slot,
// included) and the rest of the current line, which the calling command reads
// afterwards from the command area.
#include "interp/eval.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/expr_quick.h"
#include "interp/expr_run.h"
#include "interp/loop.h"

#include "services/dictionary.h"
#include "interp/references.h"
#include "interp/variables.h"

int eval_flags = 0;
int eval_error = 0;

namespace {

constexpr int MAX_NAME_IDS = 2048;

// Set while error 200 of a function that returned no value is on its way: it
// is the calling line's error, not the operand's.
bool function_without_value = false;
constexpr int MAX_SUBSCRIPT = 3600;

[[noreturn]] void no_program(const char* name, ValueSlot* const*, int, ValueSlot&) {
  err_raise_text(ERR_FILE_NOT_FOUND, name);
}

uint16_t read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A name id of the code; ids beyond the dictionary are refused.
int read_name_id(const uint8_t* p) {
  int id = read16(p);
  if (id >= MAX_NAME_IDS) err_raise(ERR_BAD_EXPRESSION_OPERAND);
  return id;
}

// Bytes of the operand item at p (the reader has checked what it reads).
int item_length(const uint8_t* p) {
  switch (p[0]) {
    case CODE_ALIAS_REF: return 6;
    case CODE_AREA_REF: return 5;
    case CODE_ARRAY:
    case CODE_NAME:
    case CODE_INT8: return 3;
    case CODE_INT16: return 4;
    case CODE_REAL: return 11;
    case CODE_TEXT: return 2 + p[1];
    default: return 1;
  }
}

// Restores the mode and the error word on every way out of an entry.
struct ModeSave {
  int flags = eval_flags;
  int error = eval_error;
  ~ModeSave() {
    eval_flags = flags;
    eval_error = error;
  }
};

// Restores the stack globals on every way out.
struct StackSave {
  ValueFrame* base = value_base;
  int sp = value_sp;
  int top = arg_frame_top;
  int frame_base = arg_frame_base;
  int count = arg_count;
  ValueSlot* result = eval_result_slot;
  ~StackSave() {
    value_base = base;
    value_sp = sp;
    arg_frame_top = top;
    arg_frame_base = frame_base;
    arg_count = count;
    eval_result_slot = result;
  }
};

// In collect-errors mode a missing begin byte is recorded and the byte is
// read as the first item, so the reader stays on item boundaries.
void expect_begin() {
  expr_need(1);
  if (*code_ptr != CODE_EXPR_BEGIN) {
    expr_error(ERR_BAD_EXPRESSION_CODE);
    return;
  }
  ++code_ptr;
}

void expr_eval_frame(ValueSlot& slot) {
  ValueFrame frame;
  StackSave save;
  expect_begin();
  val_frame_open(frame, slot);
  expr_run();
}

// Nested evaluation on the current stack, above its top.
void expr_eval_nested(ValueSlot& slot) {
  int mark = value_sp;
  int frames = arg_frame_top;
  int frame_base = arg_frame_base;
  expect_begin();
  arg_frame_base = arg_frame_top;
  expr_run();
  if (value_sp > mark) slot = val_top();
  value_sp = mark;
  arg_frame_top = frames;
  arg_frame_base = frame_base;
}

void push_reference(ValueSlot& slot) {
  uint8_t b = code_ptr[0];
  if (b == CODE_NAME) {
    expr_need(3);
    read_name_id(code_ptr + 1);
  } else {
    expr_need(b == CODE_ALIAS_REF ? 6 : 5);
    const uint8_t* name = code_ptr + (b == CODE_ALIAS_REF ? 3 : 2);
    if (b == CODE_ALIAS_REF) read_name_id(code_ptr + 1);
    if (b == CODE_AREA_REF && !((code_ptr[1] >= 1 && code_ptr[1] <= 10) || code_ptr[1] == AREA_MEMVAR))
      err_raise(ERR_BAD_EXPRESSION_OPERAND);
    if (name[0] != CODE_NAME) err_raise(ERR_BAD_EXPRESSION_OPERAND);
    read_name_id(name + 1);
  }
  VariableRef ref;
  var_parse_ref(ref, REF_MUST_RESOLVE);
  if (ref.area > 0) {
    var_fetch_ref(slot, ref);
    return;
  }
  // A memory variable is loaded as it is stored: an I value stays I.
  var_load_slot_raw(var_newest_slot(ref.name) + 1, slot, 1);
  if (slot.type == VT_SCREEN) err_raise(ERR_DATA_TYPE);
}

// Element of an array: subscripts checked before anything is read, so a
// recorded error leaves I 0 in place of an element that does not exist.
void load_array_element(ValueSlot& result, int name_id, int count, int columns, int subscripts) {
  if (subscripts < 1 || subscripts > 2 || (subscripts == 2 && columns == 0)) {
    expr_error(ERR_BAD_SUBSCRIPT);
    return;
  }
  int position = 0;
  for (int k = 1; k <= subscripts; ++k) {
    const ValueSlot& s = val_argument(k);
    if (s.type != VT_NUMBER && s.type != VT_INTEGER) {
      expr_error(ERR_BAD_SUBSCRIPT);
      return;
    }
    int before = eval_error;
    int v = val_to_int_range(s, 1, MAX_SUBSCRIPT, ERR_BAD_SUBSCRIPT);
    if (eval_error != before) return;
    position = k == 1 ? v : (position - 1) * columns + v;
  }
  if (position > count) {
    expr_error(ERR_SUBSCRIPT_RANGE);
    return;
  }
  var_load_element(name_id, position, result);
}

// Parks what the function's program may overwrite and brings it back.
// The function's program is a program like any other: guards armed around
// this evaluation (a guarded operand read among them) do not reach into it.
struct GuardSuspend {
  int depth = guard_depth;
  GuardSuspend() { guard_depth = 0; }
  ~GuardSuspend() { guard_depth = depth; }
};

struct CallPark {
  StackSave stack;
  ModeSave mode;
  GuardSuspend guards;
  std::unique_ptr<ValueSlot[]> below;  // entries 0 .. result entry - 1
  int kept = 0;
  uint8_t line[COMMAND_AREA_SIZE];
  int line_length = -1;
  int offset = 0;
  int line_start = -1;  // where the executing line began, for the error display

  explicit CallPark(int result_entry) : kept(result_entry) {
    if (kept > 0) {
      below = std::make_unique<ValueSlot[]>(static_cast<size_t>(kept));
      for (int k = 0; k < kept; ++k) below[k] = *value_base->entry[k];
    }
    if (code_span_end && code_ptr >= code_span_begin && code_ptr <= code_span_end) {
      // The whole line when the span is one line; else the rest of it from
      // code_ptr (a line is at most CODE_LINE_MAX bytes).
      const uint8_t* from = code_span_begin;
      if (code_span_end - code_span_begin > COMMAND_AREA_SIZE) from = code_ptr;
      line_length = static_cast<int>(
          std::min<ptrdiff_t>(code_span_end - from, from == code_ptr ? CODE_LINE_MAX : COMMAND_AREA_SIZE));
      offset = static_cast<int>(code_ptr - from);
      std::memcpy(line, from, static_cast<size_t>(line_length));
      if (exec_line_start >= from && exec_line_start < from + line_length)
        line_start = static_cast<int>(exec_line_start - from);
    }
    eval_result_slot = nullptr;
    value_base = nullptr;
    value_sp = -1;
    arg_frame_top = arg_frame_base = 0;
    eval_flags = 0;
    eval_error = 0;
  }
  // Values and line back in place once the function has returned.
  void unpark() {
    for (int k = 0; k < kept; ++k) *stack.base->entry[k] = below[k];
    if (line_length >= 0) {
      std::memcpy(command_area, line, static_cast<size_t>(line_length));
      code_set(command_area + offset, command_area, command_area + line_length);
      // The function's lines moved the line start; an error later in this
      // line must show this line.
      if (line_start >= 0) exec_line_start = command_area + line_start;
    }
  }
};

void call_function(ValueSlot& result, int name_id, int args) {
  char name[11];
  name_text(name_id, name);
  ValueSlot* arg_slots[VALUE_ENTRIES];
  for (int k = 1; k <= args; ++k) arg_slots[k - 1] = &val_argument(k);
  ValueSlot returned{};
  {
    CallPark park(value_sp);
    udf_call_hook(name, arg_slots, args, returned);
    park.unpark();
  }
  if (returned.type == VT_NONE) {
    function_without_value = true;
    err_raise(ERR_SYNTAX);
  }
  result = returned;
}

void push_array_or_call() {
  expr_need(3);
  int id = read_name_id(code_ptr + 1);
  int count = 0;
  ValueSlot& result = val_pop_frame_count(count);
  code_ptr += 3;
  int args = count - 1;
  int columns = 0;
  int elements = var_array_info(id, columns);
  if (elements > 0) {
    load_array_element(result, id, elements, columns, args);
    return;
  }
  // Raised, not reported: in collect-errors mode the guard records it as
  // the operand's failure (129).
  if (!(eval_flags & EVAL_FUNCTIONS)) err_raise(ERR_BAD_SUBSCRIPT);
  call_function(result, id, args);
}

}  // namespace

UdfCallHook udf_call_hook = no_program;

void expr_error(int code) {
  if ((eval_flags & EVAL_COLLECT_ERRORS) && code != 0) {
    if (eval_error == 0) eval_error = code;
    return;
  }
  err_raise(code);
}

void expr_push_operand(ValueSlot& slot) {
  expr_need(1);
  const uint8_t* p = code_ptr;
  switch (p[0]) {
    case CODE_TEXT: {
      expr_need(2);
      int n = p[1];
      expr_need(2 + n);
      val_set_text(slot, reinterpret_cast<const char*>(p + 2), n);
      code_ptr += 2 + n;
      return;
    }
    case CODE_INT8:
      expr_need(3);
      val_set_integer(slot, p[2], p[1]);
      code_ptr += 3;
      return;
    case CODE_INT16:
      expr_need(4);
      val_set_integer(slot, read16(p + 2), p[1]);
      code_ptr += 4;
      return;
    case CODE_REAL: {
      expr_need(11);
      double value;
      std::memcpy(&value, p + 3, sizeof value);
      val_set_number(slot, value, p[1], p[2]);
      code_ptr += 11;
      return;
    }
    case CODE_NAME:
    case CODE_AREA_REF:
      if (int n = expr_quick_name(slot)) {
        code_ptr += n;
        return;
      }
      push_reference(slot);
      return;
    case CODE_ALIAS_REF: push_reference(slot); return;
    case CODE_ARRAY: push_array_or_call(); return;
    default: err_raise(ERR_BAD_EXPRESSION_OPERAND);
  }
}

void expr_push_operand_guarded(ValueSlot& slot) {
  if (!(eval_flags & EVAL_COLLECT_ERRORS)) {
    expr_push_operand(slot);
    return;
  }
  const uint8_t* start = code_ptr;
  expr_need(1);
  if (*start == CODE_TEXT) expr_need(2);
  // A name that loads cannot fail: no guard for it.
  if (*start == CODE_NAME || *start == CODE_AREA_REF) {
    if (int n = expr_quick_name(slot)) {
      code_ptr += n;
      return;
    }
  }
  function_without_value = false;
  try {
    ErrorGuard guard;
    expr_push_operand(slot);
  } catch (const ErrorRaised& e) {
    // Broken code, a full stack and a function without a value are not the
    // operand's failure: raised again, now outside the guard.
    if (e.number == ERR_BAD_EXPRESSION_OPERAND || e.number == ERR_EXPRESSION_OPERATION ||
        function_without_value) {
      function_without_value = false;
      err_raise(e.number);
    }
    code_ptr = start + item_length(start);
    val_set_integer(val_top(), 0, 1);
    expr_error(ERR_VARIABLE_NOT_FOUND);
  }
}

int expr_eval_flags(ValueSlot& slot, int flags) {
  if (expr_quick(slot)) {
    if (!(flags & EVAL_KEEP_INTEGERS)) val_int_to_num(slot);
    return 0;
  }
  return expr_eval_full(slot, flags);
}

int expr_eval_full(ValueSlot& slot, int flags) {
  ModeSave save;
  eval_flags = flags;
  eval_error = 0;
  if (!(flags & EVAL_FUNCTIONS) && eval_result_slot) expr_eval_nested(slot);
  else expr_eval_frame(slot);
  if (!(flags & EVAL_KEEP_INTEGERS)) val_int_to_num(slot);
  return eval_error;
}

void expr_eval(ValueSlot& slot) { expr_eval_flags(slot, 0); }

void eval_reset() {
  eval_result_slot = nullptr;
  value_base = nullptr;
  value_sp = -1;
  arg_frame_top = arg_frame_base = 0;
  arg_count = 0;
  eval_flags = 0;
  eval_error = 0;
}
