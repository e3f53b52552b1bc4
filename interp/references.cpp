// Field and variable references: parsing the reference elements of a
// compiled line, resolving them (a field of the work area before a memory
// variable of the same name), and the fetches and stores through them.
#include "interp/references.h"

#include "interp/code.h"
#include "services/dictionary.h"
#include "interp/error.h"
#include "interp/eval.h"
#include "interp/variables.h"

// Turns the reference elements at code_ptr into a VariableRef and moves values through it.
// var_parse_ref first consumes the element and then resolves it, leaving area -1 for a memory
// variable or an area and field index for a field. Fetches and stores branch on that result, to
// the variable functions or to these hooks. The hooks start out null, so until they are installed
// every field lookup fails and names can resolve to memory variables alone.
FieldHooks field_hooks = {};

namespace {

constexpr uint8_t CODE_COMMA = 7;
constexpr uint8_t CODE_CLOSE_PAREN = 3;

int read_name_id() {
  code_need(3);
  // The id follows the element code, low byte first: bytes 05 01 give 0x0105 = 261. The range
  // check comes before any caller indexes name_table with it. The element code itself is the
  // caller's to check.
  int id = code_ptr[1] | (code_ptr[2] << 8);
  if (id >= MAX_VARIABLE_NAMES) err_raise(ERR_SYNTAX);
  code_ptr += 3;
  return id;
}

// The name element that must follow an area or alias prefix.
int read_prefixed_name() {
  code_need(1);
  if (*code_ptr != CODE_NAME) err_raise(ERR_SYNTAX);
  return read_name_id();
}

uint16_t read_subscript() {
  code_need(1);
  if (*code_ptr != CODE_EXPR_BEGIN) err_raise(ERR_SYNTAX);
  ValueSlot value{};
  expr_eval_flags(value, EVAL_KEEP_INTEGERS);
  if (value.type != VT_NUMBER && value.type != VT_INTEGER) err_raise(ERR_BAD_SUBSCRIPT);
  // This bounds a single subscript to what any array may have; the array's own dimensions are not
  // looked at here.
  return static_cast<uint16_t>(val_to_int_range(value, 1, MAX_ARRAY_ELEMENTS, ERR_BAD_SUBSCRIPT));
}

void parse_element(VariableRef& ref) {
  code_need(1);
  switch (*code_ptr) {
    case CODE_AREA_REF: {
      code_need(2);
      int area = code_ptr[1];
      if (!((area >= 1 && area <= 10) || area == AREA_MEMVAR)) err_raise(ERR_SYNTAX);
      code_ptr += 2;
      // An explicit memory-variable prefix becomes -1, which makes resolve skip the fields.
      ref.area = static_cast<int16_t>(area == AREA_MEMVAR ? -1 : area);
      ref.name = static_cast<uint16_t>(read_prefixed_name());
      break;
    }
    case CODE_ALIAS_REF: {
      int alias = read_name_id();
      // The alias name carries its work area number in its flags; 0 means no area has that alias.
      int area = name_table[alias].flags & NAME_ALIAS_MASK;
      if (area == 0) err_raise(ERR_ALIAS_NOT_FOUND);
      ref.area = static_cast<int16_t>(area);
      ref.name = static_cast<uint16_t>(read_prefixed_name());
      break;
    }
    case CODE_ARRAY:
      ref.name = static_cast<uint16_t>(read_name_id());
      // The element is laid out as name, expression, optional comma and second expression, closing
      // parenthesis. Area is set to -1 at once, so a subscripted name is never looked up as a
      // field.
      ref.area = -1;
      ref.subscript1 = read_subscript();
      ref.subscripts = 1;
      code_need(1);
      if (*code_ptr == CODE_COMMA) {
        ++code_ptr;
        ref.subscript2 = read_subscript();
        ref.subscripts = 2;
      }
      code_need(1);
      if (*code_ptr != CODE_CLOSE_PAREN) err_raise(ERR_SYNTAX);
      ++code_ptr;
      break;
    case CODE_NAME: ref.name = static_cast<uint16_t>(read_name_id()); break;
    default: err_raise(ERR_SYNTAX);
  }
}

bool visible_variable(const VariableRef& ref) {
  int newest = var_newest_slot(ref.name);
  // Only the newest slot counts: when it is hidden, an older variable of the same name is not
  // considered.
  return newest >= 0 && !var_table[newest].hidden;
}

int current_area() { return field_hooks.current_area ? field_hooks.current_area() : 0; }

int resolve(VariableRef& ref, int flags) {
  // Strips the modifiers and the area number to leave the search mode: 0x3100 becomes 0x0100,
  // REF_FIELD_ONLY.
  int mode = flags & ~(REF_MUST_RESOLVE | REF_SEARCH_AREAS | 0x000F);
  switch (mode) {
    case REF_FIELD_OR_VAR:
      // A prefix naming an area is binding: if the field is missing there, no memory variable is
      // tried.
      if (ref.area > 0) return var_field_index(ref, ref.area);
      if (ref.area == 0 && var_field_index(ref, current_area())) return 1;
      if (visible_variable(ref)) {
        ref.area = -1;
        return 1;
      }
      return 0;
    case REF_FIELD_ONLY:
      if (ref.area < 0) err_raise(ERR_NEED_FIELD);
      if (ref.area > 0) return var_field_index(ref, ref.area);
      if (var_field_index(ref, current_area())) return 1;
      if (flags & REF_SEARCH_AREAS)
        for (int a = 1; a <= 10; ++a)
          if (var_field_index(ref, a)) return 1;
      return 0;
    case REF_FIELD_OF_AREA: {
      // Flags 0x0203 ask for area 3. A reference prefixed for another area, or for memory
      // variables, fails without an error.
      int a = flags & 0x000F;
      if (ref.area != 0 && ref.area != a) return 0;
      return var_field_index(ref, a);
    }
    case REF_ARRAY_ONLY:
      if (ref.subscripts == 0) err_raise(ERR_NOT_ARRAY);
      [[fallthrough]];
    case REF_VAR_ONLY:
      if (ref.area > 0) err_raise(ERR_NEED_VARIABLE);
      // Set even when no variable is found, so a caller that did not ask for REF_MUST_RESOLVE can
      // still assign through the reference, as var_save_screen does.
      ref.area = -1;
      return visible_variable(ref) ? 1 : 0;
    default: return 0;
  }
}

void fetch(ValueSlot& value, const VariableRef& ref, int check_hidden) {
  if (ref.area < 0) {
    var_fetch(value, ref, check_hidden);
    // Screen images are refused as ordinary values; var_restore_screen calls var_fetch directly to
    // get one.
    if (value.type == VT_SCREEN) err_raise(ERR_DATA_TYPE);
    return;
  }
  if (!field_hooks.load || ref.field < 0) err_raise(ERR_VARIABLE_NOT_FOUND);
  field_hooks.load(value, ref.area, ref.field);
  if (value.type == VT_INTEGER) val_int_to_num(value);
}

void store(ValueSlot& value, const VariableRef& ref, int check_hidden, bool write) {
  // A name that resolved to nothing still has field -1 and is assigned as a memory variable.
  if (ref.area < 0 || ref.field < 0) {
    var_assign(value, ref, check_hidden);
    return;
  }
  if (!field_hooks.store) err_raise(ERR_VARIABLE_NOT_FOUND);
  field_hooks.store(value, ref.area, ref.field);
  if (write && field_hooks.write_record) field_hooks.write_record(ref.area);
}

}  // namespace

int var_field_index(VariableRef& ref, int area) {
  if (area < 0 || area > 10 || !field_hooks.name_map) return 0;
  int size = 0;
  const uint8_t* map = field_hooks.name_map(area, &size);
  // The map holds the field index plus 1, so 4 means field 3 and 0 means no such field. ref is
  // changed only on success, which lets resolve try one area after another with the same
  // reference.
  if (!map || ref.name >= size || map[ref.name] == 0) return 0;
  int field = map[ref.name] - 1;
  if (field_hooks.field_hidden && field_hooks.field_hidden(area, field)) return 0;
  ref.field = static_cast<int16_t>(field);
  ref.area = static_cast<int16_t>(area);
  return 1;
}

int var_parse_ref(VariableRef& ref, int flags) {
  ref = VariableRef{0, 0, -1, 0, 0, 0};
  // The element is consumed before the lookup, so code_ptr stands behind it even when 0 is
  // returned.
  parse_element(ref);
  int found = resolve(ref, flags);
  if ((flags & REF_MUST_RESOLVE) && !found) err_raise(ERR_VARIABLE_NOT_FOUND);
  return found;
}

void var_parse_and_fetch(ValueSlot& value, VariableRef& ref, int flags) {
  var_parse_ref(ref, flags | REF_MUST_RESOLVE);
  var_fetch_ref(value, ref);
}

void var_fetch_ref(ValueSlot& value, const VariableRef& ref) { fetch(value, ref, 1); }
void var_fetch_ref_unhidden(ValueSlot& value, const VariableRef& ref) { fetch(value, ref, 0); }
void var_store_ref(ValueSlot& value, const VariableRef& ref) { store(value, ref, 1, true); }
void var_store_ref_unhidden(ValueSlot& value, const VariableRef& ref) { store(value, ref, 0, true); }
void var_store_ref_nowrite(ValueSlot& value, const VariableRef& ref) { store(value, ref, 1, false); }

void var_follow_reference(VariableRef& ref) {
  int newest = var_newest_slot(ref.name);
  if (newest < 0) err_raise(ERR_VARIABLE_NOT_FOUND);
  // Only the name is replaced; area and subscripts stay as parsed.
  ref.name = var_table[var_resolve_slot(newest)].name;
}
