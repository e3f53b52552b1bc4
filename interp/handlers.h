// Every handler the tables name: command handlers (no arguments, operands
// read through code_ptr), opcode handlers of expression code, and the
// clause routines of the command compiler.
#pragma once
#include <cstdint>

#include "interp/clause_list.h"
#include "interp/command_list.h"

struct LexState;

// Command handlers (dispatch table): every handler the command list names.
#define HANDLER_DECLARE(name, word, code, handler, ...) void handler();
#define CODE_HANDLER_DECLARE(name, code, handler) void handler();
COMMAND_LIST(HANDLER_DECLARE)
COMMAND_CODES(CODE_HANDLER_DECLARE)
#undef HANDLER_DECLARE
#undef CODE_HANDLER_DECLARE
void cmd_unavailable();  // commands not built yet: "not available"
void exec_bad_opcode();

// Opcode handlers (opcode table).
void func_abs();
void func_access();
void func_alias();
void func_asc();
void func_at();
void func_bof();
void func_cdow();
void func_chr();
void func_cmonth();
void func_col();
void func_ctod();
void func_date();
void func_day();
void func_dbf();
void func_deleted();
void func_difference();
void func_diskspace();
void func_dollar_col();
void func_dollar_row();
void func_dow();
void func_dtoc();
void func_eof();
void func_error();
void func_exp();
void func_fcount();
void func_field();
void func_file();
void func_fklabel();
void func_fkmax();
void func_flock();
void func_found();
void func_getenv();
void func_iif();
void func_inkey();
void func_int();
void func_isalpha();
void func_iscolor();
void func_islower();
void func_isupper();
void func_left();
void func_len();
void func_lock();
void func_log();
void func_lower();
void func_ltrim();
void func_lupdate();
void func_max();
void func_message();
void func_min();
void func_mod();
void func_month();
void func_ndx();
void func_os();
void func_pcol();
void func_prow();
void func_readkey();
void func_reccount();
void func_recno();
void func_recsize();
void func_replicate();
void func_right();
void func_round();
void func_row();
void func_select();
void func_soundex();
void func_space();
void func_sqrt();
void func_str();
void func_stuff();
void func_substr();
void func_sys();
void func_time();
void func_transform();
void func_trim();
void func_type();
void func_updated();
void func_upper();
void func_val();
void func_version();
void func_year();
void op_add();
void op_and();
void op_begin_arguments();
void op_compare();
void op_contains();
void op_divide();
void op_exact_equal();
void op_false();
void op_invalid();
void op_multiply();
void op_negate();
void op_nop();
void op_not();
void op_or();
void op_power();
void op_subtract();
void op_true();

// Clause routines: (lexer, output, room) -> bytes written, 0 absent, -n
// error n. clause_shaped compiles a clause of a plain shape from its row.
#define CLAUSE_DECLARE(name, code, routine, ...) int routine(LexState& lex, uint8_t* out, int room);
CLAUSE_LIST(CLAUSE_DECLARE)
#undef CLAUSE_DECLARE
