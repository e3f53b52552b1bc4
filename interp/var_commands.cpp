// The variable commands: STORE, assignment, DIMENSION, PRIVATE, PUBLIC and
// RELEASE, reading their operands at code_ptr.
#include "interp/var_commands.h"

#include <cstring>

#include "interp/code.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/handlers.h"
#include "interp/references.h"
#include "base/set_words.h"
#include "interp/variables.h"
#include "screen/value_output.h"
#include "services/output.h"

namespace {

// The value of STORE and assignment: integers kept, functions allowed.
void evaluate(ValueSlot& value) {
  if (code_peek() != CODE_EXPR_BEGIN) err_raise(ERR_SYNTAX);
  expr_eval_flags(value, EVAL_KEEP_INTEGERS | EVAL_FUNCTIONS);
  if (value.type == VT_MEMO) err_raise(ERR_SYNTAX);
}

void talk_echo(const ValueSlot& value) {
  if (!set_talk) return;
  out_char(10);
  print_value_line(value);
}

// A text element (0xFB n bytes) into buffer.
void read_text(char* buffer, int size) {
  code_need(2);
  if (*code_ptr != CODE_TEXT) err_raise(ERR_SYNTAX);
  int n = code_ptr[1];
  code_need(2 + n);
  if (n >= size) n = size - 1;
  std::memcpy(buffer, code_ptr + 2, static_cast<size_t>(n));
  buffer[n] = 0;
  // The full length byte is skipped even when the copy was cut to fit the buffer, so code_ptr
  // still lands on the element after the text.
  code_ptr += 2 + code_ptr[1];
}

}  // namespace

// Without LIKE or EXCEPT the skeleton stays "*", which matches every name, so a plain ALL selects
// them all.
int var_read_skeleton(char* skeleton, int size) {
  std::strcpy(skeleton, "*");
  int like = 1;
  if (code_peek() == KW_LIKE || code_peek() == KW_EXCEPT) {
    like = *code_ptr++ == KW_LIKE;
    read_text(skeleton, size);
    for (char* p = skeleton; *p; ++p)
      if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  return like;
}

// EXCEPT is read as like 0, so comparing the match result with like inverts the selection without
// a second matcher.
bool var_selected(int name, const char* skeleton, int like) {
  char text[NAME_TEXT_LENGTH + 1];
  name_text(name, text);
  return var_match_skeleton(text, skeleton) == like;
}

// The expression is evaluated once and then stored into each target in turn. An error at a later
// target leaves the earlier ones already assigned.
void cmd_store() {
  ValueSlot value;
  val_clear(value);
  evaluate(value);
  if (!code_take(KW_TO)) err_raise(ERR_SYNTAX);
  do {
    VariableRef ref;
    var_parse_ref(ref, REF_VAR_ONLY);
    var_assign(value, ref, 1);
  } while (code_take(KW_COMMA));
  if (code_peek() != CODE_LINE_END) err_raise(ERR_SYNTAX);
  talk_echo(value);
}

// The target, with its subscripts, is parsed before the value because it comes first in the code.
// The variable itself is created or replaced only in var_assign, after the value has been
// evaluated.
void cmd_assign() {
  VariableRef ref;
  var_parse_ref(ref, REF_VAR_ONLY);
  code_need(1);
  ++code_ptr;  // the '=' between target and value
  ValueSlot value;
  val_clear(value);
  evaluate(value);
  var_assign(value, ref, 1);
  talk_echo(value);
}

void cmd_dimension() {
  do {
    VariableRef ref;
    if (var_parse_ref(ref, REF_ARRAY_ONLY)) err_raise(ERR_SYNTAX);
    var_create_array(ref, 0);
  } while (code_take(KW_COMMA));
}

void cmd_private() {
  int level = do_level + 1;
  // Hides only variables of outer levels; one that this level already owns stays visible. Publics
  // count as level 0, so any program level hides them. With do_level 1, level is 2 and owners 0
  // and 1 are hidden.
  auto hide = [level](int name) {
    int newest = var_newest_slot(name);
    if (newest >= 0 && var_owner_level(var_table[newest]) < level) var_hide_for_private(name);
  };
  if (code_take(KW_ALL)) {
    char skeleton[256];
    int like = var_read_skeleton(skeleton, sizeof skeleton);
    for (int name = 0; name < MAX_VARIABLE_NAMES; ++name)
      if (name_table[name].first_slot && var_selected(name, skeleton, like)) hide(name);
    return;
  }
  do {
    VariableRef ref;
    var_parse_ref(ref, REF_VAR_ONLY);
    hide(ref.name);
  } while (code_take(KW_COMMA));
}

// A name that is already a visible public is accepted and keeps its value. One whose newest slot
// is private or hidden is refused.
void cmd_public() {
  do {
    VariableRef ref;
    var_parse_ref(ref, REF_VAR_ONLY);
    int newest = var_newest_slot(ref.name);
    if (newest < 0) {
      var_create_public(ref);
      continue;
    }
    const VariableSlot& s = var_table[newest];
    if (!(s.owner & VAR_PUBLIC) || s.hidden) err_raise(ERR_SYNTAX);
  } while (code_take(KW_COMMA));
}

void cmd_release() {
  // Collect the dictionary however the command ends.
  struct Collect {
    ~Collect() { name_collect_garbage(); }
  } collect;
  if (code_take(KW_MODULE)) {
    char name[256];
    read_text(name, sizeof name);
    module_release(name);
    return;
  }
  if (code_take(KW_ALL)) {
    char skeleton[256];
    int like = var_read_skeleton(skeleton, sizeof skeleton);
    // ALL respects ownership (last argument 0), while the named form below passes 1 and so
    // releases visible publics from inside a program too.
    for (int name = 0; name < MAX_VARIABLE_NAMES; ++name)
      if (name_table[name].first_slot && var_selected(name, skeleton, like)) var_release_name(name, 0, 0);
    return;
  }
  do {
    if (code_peek() != CODE_NAME) err_raise(ERR_SYNTAX);
    code_need(3);
    // The name number is stored low byte first: bytes 5 and 1 give 5 + 256 = 261. It indexes
    // name_table, hence the range check before use.
    int name = code_ptr[1] | (code_ptr[2] << 8);
    if (name >= MAX_VARIABLE_NAMES) err_raise(ERR_SYNTAX);
    code_ptr += 3;
    // A name without a variable is passed over silently, because the result of var_release_name is
    // not looked at.
    var_release_name(name, 0, 1);
  } while (code_take(KW_COMMA));
}
