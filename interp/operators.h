// Operators of expression code: arithmetic with the I (32-bit) and N (double)
// forms and their width and decimal rules, comparisons with the tolerance for
// doubles and SET EXACT for texts, ==, $, and the logical operators.
//
// Infinities and NaNs (a division by zero, an overflow) are kept as IEEE
// gives them, without error, and shown as stars. A comparison with a NaN
// counts as unequal with the left side greater; two equal infinities are
// equal.
#pragma once
#include <cstdint>

#include "interp/value_stack.h"

// a = a + b or a - b; 1 without changing a when the result overflows.
int num_add_long(int32_t& a, int32_t b);
int num_sub_long(int32_t& a, int32_t b);

// Compares two values by operator code 13..18 into result (type L).
void op_compare_values(int code, ValueSlot& left, ValueSlot& right, ValueSlot& result);
// Negative, 0 or positive, by SET EXACT.
int op_compare_text(const ValueSlot& left, const ValueSlot& right);
// 1-based position of needle in text, 0 when absent or needle empty.
int val_find_substring(const ValueSlot& needle, const ValueSlot& text);
