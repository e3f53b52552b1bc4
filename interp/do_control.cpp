// DO, parameters, the block commands and the returns of programs.
//
// "Jump to the loop" is a LoopJump caught by the innermost command loop,
// which runs the line at code_ptr. Where a handler itself finds the line to
// run next (a false IF landing on its ENDIF, a CASE moving on), it runs it
// directly instead, unless a trace hook must see it.
#include "interp/do_control.h"

#include <cstring>

#include "interp/code.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/loop.h"
#include "interp/program_files.h"
#include "interp/tables.h"
#include "interp/variables.h"
#include "services/output.h"
#include "platform/cp866.h"
#include "screen/status_line.h"

// Keeps two linked stacks: do_levels records how to go back to each caller, and control_stack
// holds the open IF, CASE and WHILE blocks of all levels. Handlers read their operands at code_ptr
// and move line_position; a plain return lets the command loop go on behind that line, while a
// LoopJump runs the line itself. prog_push_level fills a level record and prog_return restores
// from it, cutting control_stack and the scratch memory back to their marks. Calls made from
// inside an evaluation wait in a nested loop, tied to their level by a PendingCall. An index of -1
// means an empty stack.
int do_level = -1;
DoLevel do_levels[DO_LEVELS];
ControlEntry control_stack[CONTROL_STACK_SIZE];
int control_top = -1;
ValueSlot return_value_slot{};
PendingCall* pending_calls = nullptr;

namespace {

// Sizes charged against PARAM_AREA_SIZE, not the size of a ParameterEntry: two values and one
// reference cost 275 + 275 + 13 = 563.
constexpr int VALUE_ENTRY_BYTES = 275;
constexpr int REFERENCE_ENTRY_BYTES = 13;

// Entries up to this index belong to callers. A program entered with control_top 2 owns entries
// from 3 on, so its ENDIF cannot close a block of its caller.
int level_base() { return do_level >= 0 ? do_levels[do_level].control_top : -1; }

bool has_entry() { return control_top > level_base(); }

int plain_mode() { return run_mode & ~RUN_COMMAND_WAITING; }

// The limit is tested before the increment, so a failed push leaves the stack as it was. The entry
// starts cleared, which gives end == 0 its meaning of "ENDDO not known yet".
ControlEntry& push_entry(uint8_t kind) {
  if (control_top + 1 >= CONTROL_STACK_SIZE) err_raise(ERR_NESTING_TOO_DEEP);
  ControlEntry& e = control_stack[++control_top];
  e = ControlEntry{};
  e.kind = kind;
  return e;
}

// Looks at the top entry alone and does not search deeper, so blocks must close in the reverse
// order of their opening.
ControlEntry& innermost(uint8_t kind, int error) {
  if (!has_entry() || control_stack[control_top].kind != kind) err_raise(error);
  return control_stack[control_top];
}

// Relative to the program's start, so the value can be added to whatever start the program has
// when prog_return loads it again.
uint32_t current_offset() { return line_position - prog_current_start(); }

void move_to_offset(uint32_t offset) {
  line_position = prog_current_start() + offset;
  prog_seek_line();
}

// The line offset element a compiled file may carry at code_ptr; -1 none.
long read_line_offset() {
  code_need(1);
  // The second byte of the element is passed over and the value follows, low byte first: in the
  // longer form 0x34 0x12 gives 0x1234, or 4660. Results run from 0 to 65535, so -1 is free to
  // mean "no offset", and code_ptr then stays put.
  if (*code_ptr == CODE_INT8) {
    code_need(3);
    long v = code_ptr[2];
    code_ptr += 3;
    return v;
  }
  if (*code_ptr == CODE_INT16) {
    code_need(4);
    long v = code_ptr[2] | (code_ptr[3] << 8);
    code_ptr += 4;
    return v;
  }
  return -1;
}

bool truth_of(const ValueSlot& v) {
  if (v.type != VT_LOGICAL) err_raise(ERR_SYNTAX);
  return v.info != 0;
}

// The slots are not cleared: the evaluator writes the result, and a slot of
// text is 280 bytes to wipe on every pass of a loop.
bool eval_condition() {
  ValueSlot v;
  v.type = VT_NONE;
  expr_eval_flags(v, EVAL_FUNCTIONS);
  return truth_of(v);
}

// Runs the line at line_position as the program loop would.
void run_line_here() {
  // The handler runs inside the handler that called this, so callers do nothing more afterwards.
  // With a trace flag set the jump comes before anything is dispatched, and the command loop meets
  // the line instead.
  prog_seek_line();
  if (trace_flag) err_jump_to_loop();
  exec_line_start = code_ptr;
  uint8_t code = *code_ptr++;
  dispatch_handler(code)();
}

bool is_do_with(uint8_t word) { return code_ptr[0] == CMD_DO && code_ptr[1] == word; }

// Scans forward to the block line that ends or continues the innermost
// block. `stop` says whether a line at depth 0 stops the scan; the end of
// the program always does. Returns the stopping line's code.
template <typename Opens, typename Closes, typename Stops>
uint8_t scan_forward(Opens opens, Closes closes, Stops stop) {
  // Counts nested blocks of the kind that opens() accepts. After a false IF, the lines IF, ELSE,
  // ENDIF, ELSE give depth 1, a skipped ELSE, depth 0, and a stop at the second ELSE.
  int depth = 0;
  for (;;) {
    // Moves before it looks, so the line the scan starts from is never tested.
    prog_next_line_expanded();
    uint8_t code = *code_ptr;
    // Tested before the depth, so an unclosed inner block cannot carry the scan past the program's
    // end.
    if (code == CMD_END_OF_PROGRAM) return code;
    if (opens()) {
      ++depth;
    } else if (closes()) {
      if (depth == 0) return code;
      --depth;
    } else if (depth == 0 && stop(code)) {
      return code;
    }
  }
}

void skip_to_endif_and_run() {
  // The scan starts on an ELSE, so another ELSE at depth 0 is a second one for the same IF and
  // raises an error. If the program ends first, its end line is run and the level returns.
  uint8_t code = scan_forward([] { return *code_ptr == CMD_IF; }, [] { return *code_ptr == CMD_ENDIF; },
                              [](uint8_t c) { return c == CMD_ELSE; });
  if (code == CMD_ELSE) err_raise(ERR_ELSE_WITHOUT_IF);
  run_line_here();
}

void skip_to_endcase_and_run() {
  scan_forward([] { return is_do_with(KW_CASE); }, [] { return *code_ptr == CMD_ENDCASE; },
               [](uint8_t) { return false; });
  run_line_here();
}

void next_case_and_run() {
  scan_forward([] { return is_do_with(KW_CASE); }, [] { return *code_ptr == CMD_ENDCASE; },
               [](uint8_t c) { return c == CMD_CASE || c == CMD_OTHERWISE; });
  run_line_here();
}

// The level's record gives way: a caller waiting in a nested loop gets
// control back, by returning when the loop of its call runs this line (the
// loop then ends), else through the jump.
void land(DoLevel& record) {
  if (PendingCall* call = record.saved) {
    // run_nested tests this flag before each step, so it has to be set before control leaves the
    // loop. The record lets go of the pointer because the PendingCall is a local of the waiting
    // C++ call.
    call->returned = true;
    record.saved = nullptr;
    if (exec_leave(call->depth)) return;
  }
  err_jump_to_loop();
}

void abandon_calls_from(int level) {
  // Goes to the end of the table, not just to do_level. Each waiting run_nested finds its flag and
  // jumps further out, so the evaluation that made the call is unwound and not resumed.
  for (int k = level; k < DO_LEVELS; ++k) {
    if (do_levels[k].saved) {
      do_levels[k].saved->abandoned = true;
      do_levels[k].saved = nullptr;
    }
  }
}

// Does not come back: the jump at the end throws. prog_return relies on this when no level is
// active.
void return_to_prompt() {
  current_program = 0;
  var_release_level();
  prog_set_run_mode(RUN_INTERACTIVE);
  on_command_level = 0;
  err_jump_to_loop();
}

void add_reference_parameter(ParameterBlock& block, const VariableRef& ref) {
  if (block.used + REFERENCE_ENTRY_BYTES > PARAM_AREA_SIZE) err_raise(ERR_TOO_MANY_PARAMETERS);
  block.used += REFERENCE_ENTRY_BYTES;
  ParameterEntry e{};
  e.kind = 'L';
  e.name = ref.name;
  // The target slot is found now, while the caller's names are in force; prog_bind_parameters
  // hides names before it stores this slot in the new variable.
  e.target_slot = var_resolve_slot(var_newest_slot(ref.name));
  block.entries.push_back(e);
  ++block.count;
}

// Runs command loops until the level the call entered returns.
void run_nested(PendingCall& call) {
  NestedLoopScope nested;
  // Read after the scope has been entered, as land hands this depth to exec_leave to end this
  // nested loop and not the one around it.
  call.depth = loop_depth;
  int error_to_raise = -1;
  for (;;) {
    if (call.returned) return;
    if (call.abandoned) err_jump_to_loop();
    exec_guarded_step(error_to_raise);
  }
}

// Keeps a waiting call listed (for the store reset) and its record clean.
struct PendingScope {
  PendingCall& call;
  explicit PendingScope(PendingCall& c) : call(c) {
    call.outer = pending_calls;
    pending_calls = &call;
    call.line_length = 0;
    // The called program brings its own code, so the calling line is copied here for
    // prog_mark_pending_calls. An empty span or one above 256 bytes leaves the length 0, and
    // nothing is marked for it.
    if (code_span_begin && code_span_end > code_span_begin && code_span_end - code_span_begin <= 256) {
      call.line_length = int(code_span_end - code_span_begin);
      std::memcpy(call.line, code_span_begin, size_t(call.line_length));
    }
  }
  ~PendingScope() {
    // Scopes end in reverse order, so restoring outer unlinks exactly this call. This also runs
    // when a jump or error passes through, and then no level record may keep a pointer to the
    // dying object.
    pending_calls = call.outer;
    for (auto& r : do_levels)
      if (r.saved == &call) r.saved = nullptr;
  }
};

// DO WHILE: keeps the condition (with the ENDDO offset a compiled file may
// carry) for ENDDO, then enters the body or leaves the loop.
void while_enter(int index, const uint8_t* cond, const ValueSlot& value) {
  ControlEntry& e = control_stack[index];
  // Read before the length is taken, so the stored copy covers the condition together with any
  // offset element behind it.
  long end = read_line_offset();
  if (end >= 0) e.end = uint32_t(end);
  size_t n = size_t(code_ptr - cond);
  if (scratch_top + n >= scratch_end) err_raise(ERR_NESTING_TOO_DEEP);
  std::memcpy(scratch_top, cond, n);
  ++code_generation;
  // Does double duty: it is the text for each later test and the mark to which prog_exit_loop sets
  // scratch_top back. The copy is therefore made even when the first test is false.
  e.condition = scratch_top;
  e.cond_length = uint16_t(n);
  scratch_top += n;
  if (truth_of(value)) {
    // The offset of the DO WHILE line itself. Going back there and returning continues with the
    // first line of the body.
    e.start = current_offset();
    return;
  }
  prog_exit_loop();
}

}  // namespace

// ---- DO and the levels --------------------------------------------------------

void cmd_do() { prog_do(nullptr); }

void prog_do(PendingCall* saved) {
  code_need(1);
  if (*code_ptr == CODE_TEXT) {
    CodeToken name;
    expr_read_token(name);
    code_need(1);
    // The byte after the name is consumed in either case; only WITH makes an argument list follow.
    uint8_t next = *code_ptr++;
    if (next == KW_WITH) {
      ParameterBlock block;
      prog_build_with_list(block);
      prog_push_level(name.text, &block, saved);
    } else {
      prog_push_level(name.text, nullptr, saved);
    }
    return;
  }
  uint8_t word = *code_ptr++;
  // The block forms move through program lines, so they are refused in any mode but a running
  // program.
  if (plain_mode() != RUN_PROGRAM) err_raise(ERR_NOT_INTERACTIVE);
  if (word == KW_WHILE) {
    int index = control_top + 1;
    push_entry(CONTROL_WHILE).condition = scratch_top;
    // cond is taken after this copy because while_enter subtracts it from code_ptr, and both must
    // lie in the same buffer.
    prog_copy_line_to_command_area();
    const uint8_t* cond = code_ptr;
    ValueSlot value{};
    expr_eval_flags(value, EVAL_FUNCTIONS);
    while_enter(index, cond, value);
    return;
  }
  if (word != KW_CASE) err_raise(ERR_SYNTAX);
  push_entry(CONTROL_CASE);
  long offset = read_line_offset();
  if (offset >= 0) {
    move_to_offset(uint32_t(offset));
    run_line_here();
    return;
  }
  // Nothing counts as an opening here: the first CASE after DO CASE belongs to this block, so no
  // depth is needed.
  scan_forward([] { return false; }, [] { return *code_ptr == CMD_ENDCASE; },
               [](uint8_t c) { return c == CMD_CASE || c == CMD_OTHERWISE; });
  run_line_here();
}

void prog_push_level(const char* name, ParameterBlock* block, PendingCall* saved) {
  if (do_level + 1 >= DO_LEVELS) err_raise(ERR_DO_NESTING);
  // Filled while do_level still names the caller. If loading the program fails, the level has not
  // been entered and the caller's state stands.
  DoLevel& r = do_levels[do_level + 1];
  // An empty name means that the call came from the prompt; prog_return tests this to decide
  // whether there is a program to load again.
  r.caller_file[0] = 0;
  r.caller_offset = 0;
  r.caller_from_procedure = false;
  if (do_level >= 0 && current_program) {
    const ProgramEntry* caller = prog_entry(current_program);
    std::strcpy(r.caller_file, caller->file_name);
    r.caller_from_procedure = caller->from_procedure != 0;
    r.caller_offset = current_offset();
  }
  r.control_top = control_top;
  r.caller_run_mode = uint8_t(plain_mode());
  r.scratch_top = scratch_top;
  r.saved = nullptr;
  r.caller_privates = level_privates;
  if (saved) {
    // A load error belongs to the waiting caller: raise it again there.
    int failed = 0;
    // The error number is carried out of the handler so that ErrorGuard has ended before the error
    // is raised again for the caller. 0 means the program was loaded.
    try {
      ErrorGuard guard;
      prog_do_file(name);
    } catch (const ErrorRaised& e) {
      failed = e.number;
    }
    if (failed) {
      current_error = 0;
      err_raise_text(failed, name);
    }
  } else {
    prog_do_file(name);
  }
  ++do_level;
  r.saved = saved;
  if (saved) saved->level = do_level;
  // Clears the record above the new level, so that no pointer to a finished call stays where a
  // later return could use it.
  if (do_level + 1 < DO_LEVELS) do_levels[do_level + 1].saved = nullptr;
  level_privates = false;
  prog_set_run_mode(RUN_PROGRAM);
  if (block) {
    // With arguments given, the program's first line must be PARAMETERS. It is consumed here and
    // never reaches cmd_parameters.
    if (*code_ptr != CMD_PARAMETERS) err_raise(ERR_NO_PARAMETERS);
    prog_bind_parameters(*block);
  }
  // A plain DO ends here with a jump that starts the program. With a waiting call the function
  // returns, and the caller starts run_nested.
  if (!saved) err_jump_to_loop();
}

void prog_build_with_list(ParameterBlock& block) {
  for (;;) {
    code_need(1);
    if (*code_ptr == CODE_EXPR_BEGIN) {
      ValueSlot v{};
      expr_eval_flags(v, EVAL_FUNCTIONS);
      prog_add_value_parameter(block, v);
    } else {
      VariableRef ref;
      var_parse_ref(ref, REF_MUST_RESOLVE);
      // Only a plain variable without subscripts goes by reference, so the program can change it.
      // Anything else is fetched now and passed as a value.
      if (ref.area < 0 && ref.subscripts == 0) {
        add_reference_parameter(block, ref);
      } else {
        ValueSlot v{};
        var_fetch_ref(v, ref);
        prog_add_value_parameter(block, v);
      }
    }
    code_need(1);
    if (*code_ptr != KW_COMMA) return;
    ++code_ptr;
  }
}

void prog_add_value_parameter(ParameterBlock& block, const ValueSlot& value) {
  if (block.used + VALUE_ENTRY_BYTES > PARAM_AREA_SIZE) err_raise(ERR_TOO_MANY_PARAMETERS);
  block.used += VALUE_ENTRY_BYTES;
  ParameterEntry e{};
  e.kind = 'E';
  e.value = value;
  block.entries.push_back(e);
  ++block.count;
}

void prog_bind_parameters(ParameterBlock& block) {
  ++code_ptr;  // PARAMETERS
  // Room first, so that no slot moves while the references are made.
  if (var_private_base - var_public_count < block.count + 1) var_table_compact();
  size_t next = 0;
  for (;;) {
    code_need(1);
    if (*code_ptr == CODE_LINE_END) break;
    // More names than arguments fail here; fewer names fail at the test behind the loop. The two
    // counts must match exactly.
    if (next >= block.entries.size()) err_raise(ERR_PARAMETER_COUNT);
    VariableRef ref;
    var_parse_ref(ref, REF_VAR_ONLY);
    if (ref.subscripts) err_raise(ERR_SYNTAX);
    var_hide_for_private(ref.name);
    ParameterEntry& e = block.entries[next++];
    if (e.kind == 'E') {
      var_assign_by_name(ref.name, e.value, 1);
    } else {
      var_hide_for_private(e.name);
      int index = var_new_slot_checked(ref.name, 0);
      VariableSlot& s = var_table[index];
      // The new variable holds no value of its own, only the slot number of the caller's variable.
      s.type = VAR_REFERENCE;
      slot_set_word3(s, uint16_t(e.target_slot));
    }
    code_need(1);
    if (*code_ptr == KW_COMMA) ++code_ptr;
  }
  if (next != block.entries.size()) err_raise(ERR_PARAMETER_COUNT);
  // Steps off the PARAMETERS line, because the loop next runs the line at code_ptr.
  prog_next_line();
}

void prog_restore_recovery_point() {
  if (do_level + 1 < DO_LEVELS && do_levels[do_level + 1].saved) do_levels[do_level + 1].saved = nullptr;
}

void prog_do_guarded() {
  PendingCall call{};
  PendingScope scope(call);
  // prog_push_level replaces -1 with the real level, so a value still negative afterwards shows
  // that no program was entered.
  call.level = -1;
  prog_do(&call);
  if (call.level < 0) return;  // a DO WHILE or DO CASE: nothing to wait for
  run_nested(call);
}

void prog_call_function(const char* name, ValueSlot* const* args, int count, ValueSlot& result) {
  PendingCall call{};
  PendingScope scope(call);
  ParameterBlock block;
  for (int k = 0; k < count; ++k) prog_add_value_parameter(block, *args[k]);
  // A program that returns without an expression leaves this type in place, so the result is then
  // VT_NONE.
  return_value_slot.type = VT_NONE;
  // Without arguments no block is passed, so the program need not begin with PARAMETERS.
  prog_push_level(name, count ? &block : nullptr, &call);
  run_nested(call);
  result = return_value_slot;
}

void prog_mark_pending_calls() {
  for (PendingCall* c = pending_calls; c; c = c->outer)
    prog_mark_code_names(c->line, c->line + c->line_length);
}

// ---- returns ----------------------------------------------------------------------

void prog_return(int kind, bool from_prompt) {
  on_error_running = false;
  return_value_slot.type = VT_NONE;
  // Evaluated before the level is dropped, while the program's own variables still exist. kind is
  // 1 for RETURN, 2 for the end of a program and 0 for RETRY.
  if (kind == 1 && *code_ptr == CODE_EXPR_BEGIN) {
    prog_copy_line_to_command_area();
    expr_eval_flags(return_value_slot, EVAL_FUNCTIONS);
  }
  if (do_level < 0) return_to_prompt();
  int record;
  bool to_master = kind == 1 && *code_ptr == KW_TO;
  if (to_master) {
    if (do_level <= 0) {
      DoLevel& r = do_levels[0];
      do_level = -1;
      control_top = -1;
      scratch_top = scratch_base;
      if (r.saved) r.saved->returned = true, r.saved = nullptr;
      return_to_prompt();
    }
    // From level 3, the calls of levels 2 and 3 are abandoned and record 1 is restored. It holds
    // the state in which the master, level 0, made its own call.
    abandon_calls_from(2);
    do_level = 0;
    record = 1;
  } else {
    // The record carries the number of the level being left: from level 2, record 2 is restored
    // and do_level becomes 1.
    record = do_level--;
  }
  DoLevel& r = do_levels[record];
  control_top = r.control_top;
  scratch_top = r.scratch_top;
  // A return typed at the prompt keeps the present mode, so the caller does not start running by
  // itself, unless the caller was the prompt.
  if (!(from_prompt && r.caller_run_mode != RUN_INTERACTIVE)) prog_set_run_mode(r.caller_run_mode);
  if (do_level + 1 <= on_command_level) on_command_level = 0;
  if (!r.caller_file[0]) {
    current_program = 0;
    var_release_level();
    level_privates = r.caller_privates;
    on_command_level = 0;
    land(r);
    return;
  }
  prog_do_file(r.caller_file);
  // The start is asked for after the caller has been loaded again, and the saved offset is added
  // to it. This puts the position on the line that made the call.
  line_position = prog_current_start() + r.caller_offset;
  prog_seek_line();
  // Returning to the master leaves every level between: release theirs too.
  if (level_privates || to_master) var_release_level();
  level_privates = r.caller_privates;
  if (plain_mode() != RUN_PROGRAM) {
    on_command_level = 0;
    land(r);
    return;
  }
  // RETRY jumps, so the calling line runs again, and a waiting call gets control back through
  // land. An ordinary RETURN just returns, and the loop goes on behind the DO line.
  if (kind == 0 || r.saved) land(r);
}

void prog_return_from_prompt() {
  if (do_level < 0) err_raise(ERR_NOT_INTERACTIVE);
  prog_return(1, true);
}

void cmd_return() { prog_return(1, false); }
void cmd_end_of_program() { prog_return(2, false); }
void cmd_retry() { prog_return(0, false); }

void cmd_cancel() {
  if (do_level >= 0) {
    out_line_feed();
    out_text("DO снята    "_cp);
  }
  abandon_calls_from(0);
  do_level = -1;
  control_top = -1;
  scratch_top = scratch_base;
  on_command_level = 0;
  on_error_running = false;
  current_program = 0;
  var_release_level();
  prog_set_run_mode(RUN_INTERACTIVE);
  err_jump_to_loop();
}

namespace {

// Suspends the running program (told once) into `suspended`, the mode that
// says where RESUME goes on.
[[noreturn]] void suspend_to(int suspended) {
  // Read before the mode is overwritten, so a second suspension prints no second message.
  int mode = plain_mode();
  if (do_level != -1 && mode != RUN_SUSPENDED && mode != RUN_SUSPENDED_AT_STEP) {
    out_line_feed();
    out_text("DO прервана "_cp);
  }
  prog_set_run_mode(suspended);
  on_command_level = 0;
  err_jump_to_loop();
}

}  // namespace

void cmd_suspend() { suspend_to(RUN_SUSPENDED); }

void prog_suspend_from_step() { suspend_to(RUN_SUSPENDED_AT_STEP); }

void cmd_resume() {
  int mode = plain_mode();
  if (do_level < 0 || (mode != RUN_SUSPENDED && mode != RUN_SUSPENDED_AT_STEP))
    err_raise(ERR_RESUME_WITHOUT_SUSPEND);
  prog_set_run_mode(RUN_PROGRAM);
  prog_seek_line();
  // A SUSPEND line has already run and must be passed, or it would suspend again. A program
  // stopped at a step has not yet run its line, so it resumes on it.
  if (mode == RUN_SUSPENDED) prog_next_line();
  err_jump_to_loop();
}

void prog_set_run_mode(int mode) {
  run_mode = mode;
  switch (mode) {
    case RUN_PROGRAM: status_line.mode = "Команда"_cp; break;
    case RUN_INTERACTIVE: status_line.mode = "Команда --\x10 "_cp; break;
    case RUN_SUSPENDED:
    case RUN_SUSPENDED_AT_STEP: status_line.mode = "Останов  "_cp; break;
    // Other modes are stored but leave the status text alone, without a redraw.
    default: return;
  }
  status_redraw(0x01);
}

// ---- block commands ---------------------------------------------------------------

void prog_loop_test(bool from_enddo) {
  ControlEntry& e = innermost(CONTROL_WHILE, ERR_OUTSIDE_DO_WHILE);
  // Learned at the first ENDDO reached, so that later exits need no scan. LOOP must not set it, as
  // its own line is the current one then.
  if (from_enddo && e.end == 0) e.end = current_offset();
  code_set(e.condition, e.condition, e.condition + e.cond_length);
  ValueSlot v;
  v.type = VT_NONE;
  if (expr_eval_flags(v, EVAL_COLLECT_ERRORS) != 0) {
    // Once more from a copy of just the condition, with functions and errors.
    std::memcpy(command_area, e.condition, e.cond_length);
    code_set(command_area, command_area, command_area + e.cond_length);
    expr_eval_flags(v, EVAL_FUNCTIONS);
  }
  if (!truth_of(v)) {
    prog_exit_loop();
    return;
  }
  // If DO WHILE stands at offset 40, the position becomes 40 and the return continues with the
  // line behind it. The condition is not tested a second time.
  move_to_offset(control_stack[control_top].start);
}

void prog_exit_loop() {
  ControlEntry& e = control_stack[control_top];
  // Gives back the condition's bytes and everything stored above them by inner loops.
  scratch_top = e.condition;
  if (e.end != 0) {
    uint32_t end = e.end;
    --control_top;
    // Puts the position on ENDDO without running it, so execution continues behind the loop. The
    // entry is popped first, which is why end was copied out of it.
    move_to_offset(end);
    return;
  }
  uint8_t code = scan_forward([] { return is_do_with(KW_WHILE); }, [] { return *code_ptr == CMD_ENDDO; },
                              [](uint8_t) { return false; });
  --control_top;
  // No ENDDO was found, so the end line is run at once and the program returns.
  if (code == CMD_END_OF_PROGRAM) run_line_here();
}

void cmd_enddo() {
  on_error_running = false;
  prog_loop_test(true);
}

namespace {
void pop_to_loop() {
  if (!has_entry()) err_raise(ERR_OUTSIDE_DO_WHILE);
  // Drops the IF and CASE blocks opened inside the loop: with WHILE, CASE, IF on the stack, IF and
  // CASE go. Only WHILE entries own scratch memory, so none needs freeing here.
  while (control_stack[control_top].kind != CONTROL_WHILE) {
    --control_top;
    if (!has_entry()) err_raise(ERR_OUTSIDE_DO_WHILE);
  }
}
}  // namespace

void cmd_loop() {
  pop_to_loop();
  prog_loop_test(false);
}

void cmd_exit() {
  pop_to_loop();
  prog_exit_loop();
}

void cmd_if() {
  int index = control_top + 1;
  push_entry(CONTROL_IF);
  if (eval_condition()) return;
  // For an IF, 1 means the condition was false and the ELSE part is to run. For a CASE the same
  // field means the opposite, that a branch has been chosen.
  control_stack[index].taken = 1;
  long offset = read_line_offset();
  if (offset >= 0) {
    move_to_offset(uint32_t(offset));
    // Running the target settles both cases: an ELSE sees taken and lets its lines run, an ENDIF
    // pops the entry.
    run_line_here();
    return;
  }
  uint8_t code = scan_forward([] { return *code_ptr == CMD_IF; }, [] { return *code_ptr == CMD_ENDIF; },
                              [](uint8_t c) { return c == CMD_ELSE; });
  if (code == CMD_ELSE) return;  // the loop goes on after the ELSE line
  run_line_here();
}

void cmd_else() {
  ControlEntry& e = innermost(CONTROL_IF, ERR_ELSE_WITHOUT_IF);
  if (e.taken) return;
  long offset = read_line_offset();
  if (offset >= 0) {
    // The target line is not run, so the entry is popped here. The scanning way below runs ENDIF,
    // which pops it.
    --control_top;
    move_to_offset(uint32_t(offset));
    return;
  }
  skip_to_endif_and_run();
}

void cmd_endif() {
  innermost(CONTROL_IF, ERR_ELSE_WITHOUT_IF);
  --control_top;
}

void cmd_case() {
  int index = control_top;
  ControlEntry& e = innermost(CONTROL_CASE, ERR_OUTSIDE_DO_CASE);
  if (e.taken) {
    // A chosen branch has ended at this CASE. Its condition is passed over without evaluating it,
    // to reach the offset element behind it.
    code_skip_expression();
    long offset = read_line_offset();
    if (offset >= 0) {
      move_to_offset(uint32_t(offset));
      run_line_here();
      return;
    }
    skip_to_endcase_and_run();
    return;
  }
  bool truth = eval_condition();
  control_stack[index].taken = truth;
  if (truth) return;
  long offset = read_line_offset();
  if (offset >= 0) {
    move_to_offset(uint32_t(offset));
    run_line_here();
    return;
  }
  next_case_and_run();
}

void cmd_otherwise() {
  ControlEntry& e = innermost(CONTROL_CASE, ERR_OUTSIDE_DO_CASE);
  if (e.taken) {
    long offset = read_line_offset();
    if (offset >= 0) {
      move_to_offset(uint32_t(offset));
      run_line_here();
      return;
    }
    skip_to_endcase_and_run();
    return;
  }
  // No CASE was true, so these lines run. Setting the flag makes any CASE that follows skip to the
  // end.
  e.taken = 1;
}

void cmd_endcase() {
  innermost(CONTROL_CASE, ERR_OUTSIDE_DO_CASE);
  --control_top;
}

void cmd_parameters() { err_raise(ERR_PARAMETERS_NOT_FIRST); }
void cmd_procedure() { err_raise(ERR_PARAMETERS_NOT_FIRST); }

// ---- queries ------------------------------------------------------------------------

const char* prog_running_name() {
  // One static buffer serves all calls, so a result holds only until the next call.
  static char name[PROGRAM_NAME_SIZE];
  name[0] = 0;
  if (current_program && do_level >= 0) std::strcpy(name, prog_entry(current_program)->file_name);
  return name;
}

const char* prog_level_caller(int level) {
  if (level < 0 || level >= DO_LEVELS) return "";
  return do_levels[level].caller_file;
}

uint32_t prog_current_start() { return current_program ? prog_entry(current_program)->start : 0; }

bool prog_procedure_in_use() {
  if (do_level < 0) return false;
  if (current_program && prog_entry(current_program)->from_procedure) return true;
  // Starts at 1 because level 0 is entered with no program as its caller, which leaves its flag
  // false.
  for (int k = 1; k <= do_level; ++k)
    if (do_levels[k].caller_from_procedure) return true;
  return false;
}

void prog_control_reset() {
  do_level = -1;
  control_top = -1;
  // Without scratch memory the pointer is left untouched.
  if (scratch_base) scratch_top = scratch_base;
  pending_calls = nullptr;
  for (auto& r : do_levels) r = DoLevel{};
  return_value_slot = ValueSlot{};
  udf_call_hook = prog_call_function;
}

namespace {
// The evaluator reaches programs through this hook from the start.
struct InstallHook {
  InstallHook() { udf_call_hook = prog_call_function; }
} install_hook;
}  // namespace
