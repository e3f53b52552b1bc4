// The quick evaluator. An expression is decoded once into a plan: its items
// checked as the full reader checks them, literals made into values, and an
// operator fused with the operands it takes straight from the code. Plans of
// code inside the current line are kept in a small cache by address and
// used again while the code there reads the same. A run resolves every name
// afresh (a field of the current area before a memory variable), so a plan
// never outlives a variable or a field.
//
// Values are the slot's fields without the text buffer: a text points at its
// characters in the variable heap, the record buffer or the code, and only a
// text an operator builds is copied, into a buffer of its stack entry. Every
// rule is the operators' own (operator_rules.h), so a result is the one the
// full evaluator gives.
#include "interp/expr_quick.h"

#include <cstring>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/tables.h"
#include "interp/loop.h"
#include "interp/program_store.h"
#include "interp/operator_rules.h"
#include "interp/references.h"
#include "interp/variables.h"
#include "services/dictionary.h"
#include "storage/field_codec.h"
#include "storage/workarea.h"

namespace {

constexpr int QUICK_DEPTH = 8;
constexpr int QUICK_FRAMES = 4;
constexpr int PLAN_OPS = 16;
constexpr int PLAN_BYTES = 64;  // longer expressions are left to the full evaluator
constexpr int PLAN_CACHE = 64;

// The slot's type, width and info each held in a word of their own: written
// one by one and read back whole, narrower fields would make the processor
// wait for the stores to drain.
struct QuickValue {
  int32_t type;
  int32_t width;
  int32_t info;
  int32_t integer;
  double real;
  const char* text;
};

// Where an operand comes from.
enum Source : uint8_t {
  FROM_STACK,
  FROM_CONSTANT,  // a number or logical literal
  FROM_TEXT,  // a text literal (id: its offset in the code): it keeps the width its entry held, as in a slot
  FROM_NAME,  // a field of the current area, else a memory variable
  FROM_VARIABLE,  // M->name
};

struct Operand {
  uint8_t source;
  uint16_t id;
  QuickValue constant;
};

enum OpCode : uint8_t {
  OP_PUSH,    // a
  OP_BINARY,  // operator `op` on a (left) and b (right); FROM_STACK ones are popped
  OP_NOT,
  OP_NEGATE,
  OP_JUMP_IF_FALSE,  // keeps the value
  OP_JUMP_IF_TRUE,
  OP_POP_JUMP_FALSE,  // IIF's condition
  OP_JUMP,
  OP_FRAME,  // an argument frame (IIF's, a built-in's)
  OP_IIF,
  OP_CALL,  // built-in `op` on the values of its frame
};

struct PlanOp {
  uint8_t code;
  uint8_t op;
  uint8_t target;  // jumps: the op to go on at
  uint8_t start;   // offset of its first item in the code
  Operand a, b;
};

struct Plan {
  const uint8_t* code;  // where the plan was made; none: a free cache entry
  uintptr_t key;        // code in the store: its position; else its address
  uint32_t generation;  // code_generation then, for code the generation guards
  int length;           // bytes from the 0xFC to the 0xFD, both included
  int count;            // ops; 0 when the expression is not for the quick evaluator
  int verify;           // bytes that must read the same for the plan to hold
  uint32_t made;        // plan_clock when made
  uint8_t bytes[PLAN_BYTES];
  PlanOp op[PLAN_OPS];
};

Plan plan_cache[PLAN_CACHE];
uint32_t plan_clock = 0;

// ---- building ---------------------------------------------------------------------

struct Builder {
  Plan& plan;
  const uint8_t* base;
  const uint8_t* p;
  uintptr_t limit;  // the end of the line the reads must stay in, or the top of memory
  int depth = 0;    // values on the stack after the ops so far
  int frames = 0;
  int frame_depth[QUICK_FRAMES] = {};
  // Byte offsets the jumps go to, which no fused op may hide.
  int targets[PLAN_OPS] = {};
  int target_count = 0;
  bool cacheable = true;  // false when it failed for want of bytes in the line
};

inline bool fits(Builder& b, unsigned n) {
  if (b.limit - uintptr_t(b.p) >= n) return true;
  b.cacheable = false;
  return false;
}

int offset_of(const Builder& b) { return int(b.p - b.base); }

bool is_target(const Builder& b, int offset) {
  for (int k = 0; k < b.target_count; ++k)
    if (b.targets[k] == offset) return true;
  return false;
}

PlanOp* emit(Builder& b, uint8_t code, int start) {
  if (b.plan.count >= PLAN_OPS) return nullptr;
  PlanOp& op = b.plan.op[b.plan.count++];
  op.code = code;
  op.start = uint8_t(start);
  op.a.source = op.b.source = FROM_STACK;
  return &op;
}

bool push_operand(Builder& b, const Operand& operand, int start) {
  PlanOp* op = emit(b, OP_PUSH, start);
  if (!op || ++b.depth > QUICK_DEPTH) return false;
  op->a = operand;
  return true;
}

// The plain push k ops back, when there is one.
const PlanOp* push_back(const Builder& b, int k) {
  int i = b.plan.count - k;
  return i >= 0 && b.plan.op[i].code == OP_PUSH ? &b.plan.op[i] : nullptr;
}

// A binary operator takes the pushes just before it into itself, unless a
// jump lands between them and it.
bool binary_op(Builder& b, uint8_t code) {
  if (b.depth < 2) return false;
  PlanOp op{};
  op.code = OP_BINARY;
  op.op = code;
  op.a.source = op.b.source = FROM_STACK;
  op.start = uint8_t(offset_of(b));
  int taken = 0;
  const PlanOp* right = push_back(b, 1);
  if (right && !is_target(b, op.start)) {
    op.b = right->a;
    op.start = right->start;
    taken = 1;
    // The left too, unless it is a text literal, whose width (its entry's)
    // + and - keep.
    const PlanOp* left = push_back(b, 2);
    if (left && !is_target(b, right->start) &&
        !(left->a.source == FROM_TEXT && (code == KW_PLUS || code == KW_MINUS))) {
      op.a = left->a;
      op.start = left->start;
      taken = 2;
    }
  }
  b.plan.count -= taken;
  PlanOp* placed = emit(b, OP_BINARY, op.start);
  if (!placed) return false;
  *placed = op;
  --b.depth;
  return true;
}

bool jump_op(Builder& b, uint8_t code, int start) {
  if (!fits(b, 2) || b.target_count >= PLAN_OPS) return false;
  int offset = offset_of(b) + 2 + b.p[1];
  // A jump past the line is refused by the full reader: its business.
  if (uintptr_t(b.base + offset) >= b.limit) return false;
  PlanOp* op = emit(b, code, start);
  if (!op) return false;
  op->target = uint8_t(offset < PLAN_BYTES ? offset : PLAN_BYTES);  // an offset until the plan is done
  b.targets[b.target_count++] = offset;
  return true;
}

bool literal(Builder& b, Operand& o) {
  const uint8_t* p = b.p;
  QuickValue& v = o.constant;
  o.source = FROM_CONSTANT;
  switch (p[0]) {
    case CODE_INT8:
      if (!fits(b, 3)) return false;
      rules::set_integer(v, p[2], p[1]);
      b.p += 3;
      return true;
    case CODE_INT16:
      if (!fits(b, 4)) return false;
      rules::set_integer(v, p[2] | (p[3] << 8), p[1]);
      b.p += 4;
      return true;
    case CODE_REAL: {
      if (!fits(b, 11)) return false;
      double value;
      std::memcpy(&value, p + 3, sizeof value);
      rules::set_number(v, value, p[1], p[2]);
      b.p += 11;
      return true;
    }
    case CODE_TEXT:
      if (!fits(b, 2) || !fits(b, 2u + p[1])) return false;
      o.source = FROM_TEXT;
      o.id = uint16_t(p + 2 - b.base);
      v.type = VT_CHAR;
      v.info = uint16_t(p[1] < MAX_TEXT_LENGTH ? p[1] : MAX_TEXT_LENGTH);
      b.p += 2 + p[1];
      return true;
    default:  // .T. and .F.
      v.type = VT_LOGICAL;
      v.info = p[0] == KW_TRUE ? 1 : 0;
      v.width = 0;
      b.p += 1;
      return true;
  }
}

// A name, M->name or a literal pushed.
bool operand_item(Builder& b, int start) {
  const uint8_t* p = b.p;
  Operand o{};
  if (p[0] == CODE_NAME || p[0] == CODE_AREA_REF) {
    // M->name only of the prefixes; another area may need its relation
    // brought in step.
    int n = p[0] == CODE_NAME ? 3 : 5;
    if (!fits(b, unsigned(n))) return false;
    if (n == 5 && (p[1] != AREA_MEMVAR || p[2] != CODE_NAME)) return false;
    o.source = n == 3 ? FROM_NAME : FROM_VARIABLE;
    o.id = uint16_t(p[n - 2] | (p[n - 1] << 8));
    if (o.id >= MAX_VARIABLE_NAMES) return false;
    b.p += n;
  } else if (!literal(b, o)) {
    return false;
  }
  return push_operand(b, o, start);
}

// The built-ins that only compute from their arguments and the SET words:
// the quick evaluator runs them on a frame of their own, and one that fails
// is run again by the full evaluator with nothing changed meanwhile.
bool pure_builtin(Handler h) {
  static constexpr Handler PURE[] = {
      func_abs,     func_int,       func_round,     func_mod,   func_max,    func_min,     func_exp,
      func_log,     func_sqrt,      func_str,       func_val,   func_day,    func_month,   func_year,
      func_dow,     func_cdow,      func_cmonth,    func_ctod,  func_dtoc,   func_asc,     func_at,
      func_chr,     func_left,      func_right,     func_len,   func_lower,  func_upper,   func_ltrim,
      func_trim,    func_replicate, func_space,     func_stuff, func_substr, func_isalpha, func_islower,
      func_isupper, func_soundex,   func_difference};
  for (Handler p : PURE)
    if (p == h) return true;
  return false;
}

// One item at b.p; false when the expression is not for the quick evaluator.
bool build_item(Builder& b) {
  const uint8_t* p = b.p;
  int start = offset_of(b);
  switch (p[0]) {
    case CODE_NAME:
    case CODE_AREA_REF:
    case CODE_INT8:
    case CODE_INT16:
    case CODE_REAL:
    case CODE_TEXT:
    case KW_TRUE:
    case KW_FALSE: return operand_item(b, start);
    case CODE_JUMP_IF_FALSE:
    case CODE_JUMP_IF_TRUE:
    case CODE_POP_JUMP_FALSE:
    case CODE_JUMP: {
      static constexpr uint8_t CODES[] = {OP_JUMP_IF_FALSE, OP_JUMP_IF_TRUE, OP_POP_JUMP_FALSE, OP_JUMP};
      if (!jump_op(b, CODES[p[0] - CODE_JUMP_IF_FALSE], start)) return false;
      if (p[0] == CODE_POP_JUMP_FALSE) --b.depth;
      b.p += 2;
      return true;
    }
    case KW_OPEN_PAREN:
    case KW_CLOSE_PAREN:
    case KW_COMMA:
    case KW_NOP:
      // Nothing to do; a jump landing here would find no op.
      b.p += 1;
      return true;
    case KW_NOT:
    case KW_NEGATE:
      if (!emit(b, p[0] == KW_NOT ? OP_NOT : OP_NEGATE, start)) return false;
      b.p += 1;
      return true;
    case KW_ARGS:
      if (b.frames >= QUICK_FRAMES || !emit(b, OP_FRAME, start)) return false;
      b.frame_depth[b.frames++] = b.depth;
      b.p += 1;
      return true;
    case KW_IIF:
      if (b.frames == 0 || !emit(b, OP_IIF, start)) return false;
      b.depth = b.frame_depth[--b.frames] + 1;
      b.p += 1;
      return true;
    default:
      if (p[0] < CODE_ELEMENT && pure_builtin(opcode_table[p[0]]) && b.frames > 0) {
        PlanOp* op = emit(b, OP_CALL, start);
        if (!op) return false;
        op->op = p[0];
        b.depth = b.frame_depth[--b.frames] + 1;
        b.p += 1;
        return true;
      }
      return false;
    case KW_PLUS:
    case KW_MINUS:
    case KW_MULTIPLY:
    case KW_DIVIDE:
    case KW_LESS:
    case KW_LESS_EQUAL:
    case KW_NOT_EQUAL:
    case KW_EQUAL:
    case KW_GREATER:
    case KW_GREATER_EQUAL:
    case KW_EXACT_EQUAL:
    case KW_CONTAINS:
    case KW_AND:
    case KW_OR:
      if (!binary_op(b, p[0])) return false;
      b.p += 1;
      return true;
  }
}

// The jumps' offsets into op indexes; false when one lands where no op
// starts (compiled code from a file may do anything).
bool resolve_jumps(Plan& plan) {
  for (int k = 0; k < plan.count; ++k) {
    PlanOp& op = plan.op[k];
    if (op.code < OP_JUMP_IF_FALSE || op.code > OP_JUMP) continue;
    int offset = op.target;
    int found = offset == plan.length - 1 ? plan.count : -1;
    for (int j = k + 1; j < plan.count && found < 0; ++j)
      if (plan.op[j].start == offset) found = j;
    if (found < 0) return false;
    op.target = uint8_t(found);
  }
  return true;
}

// Decodes the expression at code (its 0xFC) into plan. When it is not for
// the quick evaluator, count is 0, and `verify` bytes (up to the item that
// decided it) will decide it again, or 0 when the line's end decided.
void build(Plan& plan, const uint8_t* code, uintptr_t limit) {
  plan.code = code;
  plan.count = 0;
  plan.length = 0;
  Builder b{plan, code, code + 1, limit};
  bool done = false;
  for (;;) {
    if (!fits(b, 1) || offset_of(b) >= PLAN_BYTES - 1) break;
    if (*b.p == CODE_EXPR_END) {
      done = true;
      break;
    }
    if (!build_item(b)) break;
  }
  if (done) {
    plan.length = offset_of(b) + 1;
    plan.verify = plan.length;
    if (b.frames == 0 && plan.count > 0 && resolve_jumps(plan)) {
      std::memcpy(plan.bytes, code, size_t(plan.length));
      return;
    }
  }
  plan.count = 0;
  plan.verify = b.cacheable && offset_of(b) < PLAN_BYTES ? offset_of(b) + 1 : 0;
  if (plan.verify) std::memcpy(plan.bytes, code, size_t(plan.verify));
}

// ---- running ---------------------------------------------------------------------

struct Run {
  const uint8_t* code;  // the expression's 0xFC
  int sp = -1;
  int assigned = -1;    // the highest entry used so far
  int16_t first_width;  // the caller's slot's width, which entry 0 starts with
  int frames = 0;
  // The current area's field-name map (none: no fields), looked at once.
  const uint8_t* map = nullptr;
  int map_size = 0;
  QuickValue value[QUICK_DEPTH];
  int frame[QUICK_FRAMES];
  char buffer[QUICK_DEPTH][MAX_TEXT_LENGTH + 2];
};

#define QUICK_INLINE inline __attribute__((always_inline))

QUICK_INLINE bool load_field(QuickValue& v, int field) {
  const WorkArea& a = work_areas[size_t(area_current)];
  if (field >= a.field_count) return false;
  const FieldEntry& f = a.fields[field];
  const char* bytes = reinterpret_cast<const char*>(a.record + f.offset);
  switch (f.type) {
    case 'C': {
      int n = f.length < MAX_TEXT_LENGTH ? f.length : MAX_TEXT_LENGTH;
      v.type = VT_CHAR;
      v.text = bytes;
      v.info = static_cast<uint16_t>(n);
      v.width = static_cast<int16_t>(n);
      return true;
    }
    case 'N':
      v.type = VT_NUMBER;
      v.width = f.length;
      v.info = f.decimals;
      v.real = field_number_value(bytes, f);
      return true;
    case 'L': {
      char c = f.length ? bytes[0] : ' ';
      v.type = VT_LOGICAL;
      v.info = (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0;
      v.width = 0;
      return true;
    }
    case 'D':
      v.type = VT_DATE;
      v.real = f.length >= 8 ? field_text_to_date(bytes) : 0;
      v.width = 8;
      v.info = 0;
      return true;
    default: return false;
  }
}

// A memory variable as the full evaluator loads it (an I stays I); false
// for what it would refuse or treats otherwise (arrays, screens).
QUICK_INLINE bool load_variable(QuickValue& v, int id) {
  int first = name_table[size_t(id)].first_slot;
  if (first == 0 || first > var_capacity) return false;
  const VariableSlot* s = &var_table[first - 1];
  if (s->hidden) return false;
  for (int steps = 0; s->type == VAR_REFERENCE; ++steps) {
    int next = slot_word3(*s);
    if (steps > var_capacity || next >= var_capacity) return false;
    s = &var_table[next];
  }
  v.type = s->type;
  v.info = s->info;
  if (s->type == VT_NUMBER) {
    v.width = s->width;
    v.real = slot_double(*s);
    return true;
  }
  if (s->type == VT_INTEGER) {
    v.width = s->width;
    v.integer = slot_int(*s);
    return true;
  }
  v.width = 0;
  switch (s->type) {
    case VT_CHAR:
      v.info = s->info < MAX_TEXT_LENGTH + 1 ? s->info : MAX_TEXT_LENGTH + 1;
      v.text = reinterpret_cast<const char*>(var_heap + slot_word3(*s));
      return true;
    case VT_DATE: v.real = slot_double(*s); return true;
    case VT_LOGICAL: return true;
    default: return false;
  }
}

// An operand from the code into v.
QUICK_INLINE bool load(const Run& run, QuickValue& v, const Operand& o) {
  switch (o.source) {
    case FROM_NAME:
      if (o.id < run.map_size && run.map[o.id] != 0) {
        int field = run.map[o.id] - 1;
        const WorkArea& a = work_areas[size_t(area_current)];
        if (!(set_fields && field < a.field_count && a.fields[field].out_of_list))
          return load_field(v, field);
      }
      return load_variable(v, o.id);
    case FROM_CONSTANT: v = o.constant; return true;
    case FROM_TEXT:
      v.type = VT_CHAR;
      v.text = reinterpret_cast<const char*>(run.code + o.id);
      v.info = o.constant.info;
      return true;
    case FROM_VARIABLE: return load_variable(v, o.id);
    default: return false;
  }
}

inline QuickValue* push(Run& run) {
  if (run.sp + 1 >= QUICK_DEPTH) return nullptr;
  if (++run.sp > run.assigned) {
    run.assigned = run.sp;
    run.value[run.sp].width = run.sp == 0 ? run.first_width : 0;
  }
  return &run.value[run.sp];
}

// A text result of entry k made in its own buffer.
char* own_text(Run& run, int k) {
  QuickValue& v = run.value[k];
  char* b = run.buffer[k];
  if (v.text != b) std::memmove(b, v.text, v.info);
  v.text = b;
  return b;
}

// Operator op on the left value at entry k and r; the result in entry k.
QUICK_INLINE bool apply(Run& run, int k, uint8_t op, QuickValue& r) {
  QuickValue& l = run.value[k];
  bool texts = l.type == VT_CHAR && r.type == VT_CHAR;
  switch (op) {
    case KW_PLUS:
    case KW_MINUS:
      if (texts) {
        char* b = own_text(run, k);
        int n = op == KW_PLUS ? rules::append_text(b, l.info, r.text, r.info)
                              : rules::subtract_text(b, l.info, r.text, r.info);
        l.info = static_cast<uint16_t>(n);
        return true;
      }
      return (op == KW_PLUS ? rules::add(l, r) : rules::subtract(l, r)) == rules::OK;
    case KW_MULTIPLY: return rules::multiply(l, r) == rules::OK;
    case KW_DIVIDE: return rules::divide(l, r) == rules::OK;
    case KW_EXACT_EQUAL:
      if (!texts) return false;
      l.info = l.info == r.info && std::memcmp(l.text, r.text, l.info) == 0;
      break;
    case KW_CONTAINS:
      if (!texts) return false;
      l.info = rules::find_substring(l.text, l.info, r.text, r.info) != 0;
      break;
    case KW_AND:
    case KW_OR:
      if (l.type != VT_LOGICAL || r.type != VT_LOGICAL) return false;
      l.info = op == KW_AND ? (l.info && r.info) : (l.info || r.info);
      break;
    default: {
      bool truth = false;
      if (rules::compare(op, l, r, truth) != rules::OK) return false;
      l.info = truth ? 1 : 0;
      break;
    }
  }
  l.type = VT_LOGICAL;
  l.width = 0;
  return true;
}

bool binary(Run& run, const PlanOp& op) {
  QuickValue local;
  QuickValue* r;
  if (op.b.source == FROM_STACK) {
    if (run.sp < 1) return false;
    r = &run.value[run.sp--];
  } else {
    if (!load(run, local, op.b)) return false;
    r = &local;
  }
  if (op.a.source != FROM_STACK) {
    QuickValue* l = push(run);
    if (!l || !load(run, *l, op.a)) return false;
  } else if (run.sp < 0) {
    return false;
  }
  return apply(run, run.sp, op.op, *r);
}

inline bool top_logical(const Run& run) { return run.sp >= 0 && run.value[run.sp].type == VT_LOGICAL; }

// What a built-in run here may touch, given back on every way out.
struct CallKeep {
  ValueFrame* base = value_base;
  int sp = value_sp, top = arg_frame_top, frame_base = arg_frame_base, count = arg_count;
  ValueSlot* result = eval_result_slot;
  int flags = eval_flags, error = eval_error, raised = current_error;
  bool text_open = text_block_open;
  ~CallKeep() {
    value_base = base;
    value_sp = sp;
    arg_frame_top = top;
    arg_frame_base = frame_base;
    arg_count = count;
    eval_result_slot = result;
    eval_flags = flags;
    eval_error = error;
    current_error = raised;
    text_block_open = text_open;
  }
};

// Built-in `code` on the values above entry `base`, as the value stack runs
// it: its arguments in a frame of their own, its result where the first
// was. False when it fails (the full evaluator then raises or records it).
bool call_builtin(Run& run, uint8_t code, int base) {
  int argc = run.sp - base;
  if (argc < 0 || argc + 2 > VALUE_ENTRIES || base + 1 >= QUICK_DEPTH) return false;
  CallKeep keep;
  ValueFrame frame;
  ValueSlot below;
  frame.entry[0] = &below;
  for (int k = 1; k <= argc; ++k) {
    ValueSlot& a = frame.area[size_t(k - 1)];
    const QuickValue& v = run.value[base + k];
    frame.entry[size_t(k)] = &a;
    a.type = uint8_t(v.type);
    a.width = int16_t(v.width);
    a.info = uint16_t(v.info);
    a.integer = v.integer;
    a.real = v.real;
    if (v.type == VT_CHAR) {
      std::memcpy(a.text, v.text, size_t(v.info));
      a.text[v.info] = 0;
    }
  }
  frame.assigned = argc;
  frame.arg_frame[0] = 0;
  value_base = &frame;
  value_sp = argc;
  arg_frame_top = 1;
  arg_frame_base = 0;
  eval_result_slot = &below;
  eval_flags = 0;
  eval_error = 0;
  try {
    ErrorProbe probe;
    opcode_table[code]();
  } catch (const ErrorRaised&) {
    return false;
  }
  if (value_sp != 1 || arg_frame_top != 0) return false;
  const ValueSlot& r = *frame.entry[1];
  if (r.type != VT_NUMBER && r.type != VT_INTEGER && r.type != VT_CHAR && r.type != VT_DATE &&
      r.type != VT_LOGICAL)
    return false;
  run.sp = base;
  QuickValue* v = push(run);
  if (!v) return false;
  v->type = r.type;
  v->width = r.width;
  v->info = r.info;
  v->integer = r.integer;
  v->real = r.real;
  if (r.type == VT_CHAR) {
    char* b = run.buffer[run.sp];
    std::memcpy(b, r.text, r.info);
    v->text = b;
  }
  return true;
}

// Runs the plan; false when the full evaluator must (a name it cannot
// resolve, a type an operator refuses: what would raise an error).
bool run_plan(const Plan& plan, Run& run) {
  for (int k = 0; k < plan.count;) {
    const PlanOp& op = plan.op[k];
    switch (op.code) {
      case OP_PUSH: {
        QuickValue* v = push(run);
        if (!v || !load(run, *v, op.a)) return false;
        break;
      }
      case OP_BINARY:
        if (!binary(run, op)) return false;
        break;
      case OP_NOT: {
        if (!top_logical(run)) return false;
        QuickValue& v = run.value[run.sp];
        v.info = v.info ? 0 : 1;
        break;
      }
      case OP_NEGATE:
        if (run.sp < 0 || rules::negate(run.value[run.sp]) != rules::OK) return false;
        break;
      case OP_JUMP_IF_FALSE:
      case OP_JUMP_IF_TRUE:
        if (!top_logical(run)) return false;
        if ((run.value[run.sp].info != 0) == (op.code == OP_JUMP_IF_TRUE)) {
          k = op.target;
          continue;
        }
        break;
      case OP_POP_JUMP_FALSE:
        if (!top_logical(run)) return false;
        if (run.value[run.sp--].info == 0) {
          k = op.target;
          continue;
        }
        break;
      case OP_JUMP: k = op.target; continue;
      case OP_FRAME:
        if (run.frames >= QUICK_FRAMES) return false;
        run.frame[run.frames++] = run.sp;
        break;
      case OP_IIF:
        if (run.frames == 0 || run.sp <= run.frame[run.frames - 1]) return false;
        --run.frames;
        break;
      case OP_CALL:
        if (run.frames == 0 || !call_builtin(run, op.op, run.frame[--run.frames])) return false;
        break;
      default: return false;
    }
    ++k;
  }
  // The full evaluator leaves the last value pushed; anything else is its
  // business.
  return run.sp == 0 && run.frames == 0;
}

inline bool in_span(const uint8_t* p) { return code_span_end && p >= code_span_begin && p <= code_span_end; }

// The cached plan of the code at p inside the current line. Code in the
// program store and in the DO WHILE conditions is known by its place while
// code_generation stands; other code must read as it did.
QUICK_INLINE bool plan_holds(const Plan& plan, const uint8_t* p, uintptr_t key, bool guarded) {
  auto limit = uintptr_t(code_span_end);
  bool fits = plan.verify > 0 && limit - uintptr_t(p) >= unsigned(plan.verify);
  if (plan.key != key || !fits || plan.code != p) return false;
  if (guarded) return plan.generation == code_generation;
  // The bytes are read in words only inside the line.
  int n = plan.verify, k = 0;
  for (; k + 8 <= n; k += 8) {
    uint64_t x, y;
    std::memcpy(&x, p + k, 8);
    std::memcpy(&y, plan.bytes + k, 8);
    if (x != y) return false;
  }
  while (k < n && p[k] == plan.bytes[k]) ++k;
  return k == n;
}

// A new plan for the key in the one of its two places made longer ago.
__attribute__((noinline)) const Plan& new_plan(const uint8_t* p, uintptr_t key, int first, int second) {
  Plan* plan = &plan_cache[plan_cache[first].made < plan_cache[second].made ? first : second];
  build(*plan, p, uintptr_t(code_span_end));
  plan->key = key;
  plan->generation = code_generation;
  plan->made = ++plan_clock;
  return *plan;
}

const Plan& cached_plan(const uint8_t* p) {
  uintptr_t key = uintptr_t(p);
  bool guarded = false;
  if (p >= store_window && p < store_window + WINDOW_SIZE) {
    key = window_start + uintptr_t(p - store_window);
    guarded = true;
  } else if (p >= scratch_base && p < scratch_end) {
    guarded = true;
  }
  // Two places for each key, the one made longer ago taken for a new plan:
  // expressions of one loop that meet at one place do not push each other
  // out on every pass.
  uint64_t h = uint64_t(key) * 0x9E3779B97F4A7C15ull;
  int first = int(h >> 58), second = int((h >> 52) & (PLAN_CACHE - 1));
  if (second == first) second ^= 1;
  if (plan_holds(plan_cache[first], p, key, guarded)) [[likely]]
    return plan_cache[first];
  if (plan_holds(plan_cache[second], p, key, guarded)) return plan_cache[second];
  return new_plan(p, key, first, second);
}

// The result into the caller's slot.
void give(ValueSlot& slot, const QuickValue& v) {
  slot.type = uint8_t(v.type);
  slot.info = uint16_t(v.info);
  slot.width = int16_t(v.width);
  if (v.type == VT_INTEGER) slot.integer = v.integer;
  else if (v.type == VT_NUMBER || v.type == VT_DATE) slot.real = v.real;
  else if (v.type == VT_CHAR) {
    std::memmove(slot.text, v.text, v.info);
    slot.text[v.info] = 0;
  }
}

}  // namespace

int expr_quick_name(ValueSlot& slot) {
  if (!var_table || var_current_block) return 0;
  const uint8_t* p = code_ptr;
  int n = p[0] == CODE_NAME ? 3 : 5;
  if (in_span(p) && code_span_end - p < n) return 0;
  if (n == 5 && (p[1] != AREA_MEMVAR || p[2] != CODE_NAME)) return 0;
  Operand o{};
  o.source = n == 3 ? FROM_NAME : FROM_VARIABLE;
  o.id = uint16_t(p[n - 2] | (p[n - 1] << 8));
  if (o.id >= MAX_VARIABLE_NAMES) return 0;
  Run run;
  if (field_hooks.name_map) {
    if (!field_hooks.direct) return 0;
    const WorkArea& a = work_areas[size_t(area_current)];
    if ((a.flags & AREA_OPEN) && a.name_map && a.name_map_size > 0) {
      run.map = a.name_map;
      run.map_size = a.name_map_size;
    }
  }
  QuickValue v{};
  if (!load(run, v, o)) return 0;
  give(slot, v);
  return n;
}

bool expr_quick(ValueSlot& slot) {
  if (!var_table || var_current_block) return false;
  const uint8_t* p = code_ptr;
  Plan local;
  const Plan* plan;
  if (in_span(p)) {
    plan = &cached_plan(p);
  } else {
    // Code outside the line, which the full reader does not check; code
    // below the line could run into it and is left to the full evaluator.
    if (code_span_end && p < code_span_begin) return false;
    build(local, p, UINTPTR_MAX);
    plan = &local;
  }
  if (plan->count == 0) return false;
  Run run;
  run.code = p;
  run.first_width = slot.width;
  if (field_hooks.name_map) {
    // A test's stand-in for the areas is asked through its hooks.
    if (!field_hooks.direct) return false;
    const WorkArea& a = work_areas[size_t(area_current)];
    if ((a.flags & AREA_OPEN) && a.name_map && a.name_map_size > 0) {
      run.map = a.name_map;
      run.map_size = a.name_map_size;
    }
  }
  const PlanOp& first = plan->op[0];
  bool single = first.code == OP_PUSH || (first.code == OP_BINARY && first.a.source != FROM_STACK);
  if (plan->count == 1 && single) {
    // One operand, or one operator on two operands from the code: no stack.
    QuickValue& v = run.value[0];
    v.width = slot.width;
    if (!load(run, v, first.a)) return false;
    if (first.code == OP_BINARY) {
      QuickValue r;
      if (!load(run, r, first.b) || !apply(run, 0, first.op, r)) return false;
    }
  } else if (!run_plan(*plan, run)) {
    return false;
  }
  give(slot, run.value[0]);
  code_ptr = p + plan->length;
  return true;
}
