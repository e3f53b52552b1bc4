// Placeholders for every handler of the tables that is not built yet.
// Each raises error 1 ("command or object not available"), so an unbuilt
// command or function answers with a message instead of crashing.
//
// Whoever builds a handler deletes its line here. The stubs are weak, so a
// real definition elsewhere wins at link time even before its line goes.
#include "interp/error.h"
#include "interp/handlers.h"

#define UNBUILT(name) __attribute__((weak)) void name() { err_raise(1); }

// Command handlers.
UNBUILT(cmd_accept)
UNBUILT(cmd_append)
UNBUILT(cmd_assign)
UNBUILT(cmd_assist)
UNBUILT(cmd_at)
UNBUILT(cmd_average)
UNBUILT(cmd_browse)
UNBUILT(cmd_call)
UNBUILT(cmd_cancel)
UNBUILT(cmd_case)
UNBUILT(cmd_clear)
UNBUILT(cmd_close)
UNBUILT(cmd_continue)
UNBUILT(cmd_copy)
UNBUILT(cmd_count)
UNBUILT(cmd_create)
UNBUILT(cmd_delete)
UNBUILT(cmd_dimension)
UNBUILT(cmd_display)
UNBUILT(cmd_do)
UNBUILT(cmd_double_question)
UNBUILT(cmd_eject)
UNBUILT(cmd_else)
UNBUILT(cmd_end_of_program)
UNBUILT(cmd_endcase)
UNBUILT(cmd_enddo)
UNBUILT(cmd_endif)
UNBUILT(cmd_endtext)
UNBUILT(cmd_erase)
UNBUILT(cmd_exit)
UNBUILT(cmd_export)
UNBUILT(cmd_find)
UNBUILT(cmd_flush)
UNBUILT(cmd_gather)
UNBUILT(cmd_go)
UNBUILT(cmd_if)
UNBUILT(cmd_import)
UNBUILT(cmd_index)
UNBUILT(cmd_input)
UNBUILT(cmd_insert)
UNBUILT(cmd_list)
UNBUILT(cmd_locate)
UNBUILT(cmd_logout)
UNBUILT(cmd_loop)
UNBUILT(cmd_macro_line)
UNBUILT(cmd_menu)
UNBUILT(cmd_modify)
UNBUILT(cmd_otherwise)
UNBUILT(cmd_pack)
UNBUILT(cmd_parameters)
UNBUILT(cmd_private)
UNBUILT(cmd_procedure)
UNBUILT(cmd_public)
UNBUILT(cmd_question)
UNBUILT(cmd_read)
UNBUILT(cmd_recall)
UNBUILT(cmd_reindex)
UNBUILT(cmd_release)
UNBUILT(cmd_rename)
UNBUILT(cmd_replace)
UNBUILT(cmd_restore)
UNBUILT(cmd_resume)
UNBUILT(cmd_retry)
UNBUILT(cmd_return)
UNBUILT(cmd_save)
UNBUILT(cmd_scatter)
UNBUILT(cmd_seek)
UNBUILT(cmd_select)
UNBUILT(cmd_set)
UNBUILT(cmd_skip)
UNBUILT(cmd_store)
UNBUILT(cmd_sum)
UNBUILT(cmd_suspend)
UNBUILT(cmd_text)
UNBUILT(cmd_total)
UNBUILT(cmd_unlock)
UNBUILT(cmd_use)
UNBUILT(cmd_wait)
UNBUILT(cmd_zap)
UNBUILT(ovl_cmd_change)
UNBUILT(ovl_cmd_dir)
UNBUILT(ovl_cmd_edit)
UNBUILT(ovl_cmd_help)
UNBUILT(ovl_cmd_join)
UNBUILT(ovl_cmd_label)
UNBUILT(ovl_cmd_load)
UNBUILT(ovl_cmd_report)
UNBUILT(ovl_cmd_run)
UNBUILT(ovl_cmd_sort)
UNBUILT(ovl_cmd_type)
UNBUILT(ovl_cmd_update)

// Opcode handlers.
UNBUILT(func_abs)
UNBUILT(func_access)
UNBUILT(func_alias)
UNBUILT(func_asc)
UNBUILT(func_at)
UNBUILT(func_bof)
UNBUILT(func_cdow)
UNBUILT(func_chr)
UNBUILT(func_cmonth)
UNBUILT(func_col)
UNBUILT(func_ctod)
UNBUILT(func_date)
UNBUILT(func_day)
UNBUILT(func_dbf)
UNBUILT(func_deleted)
UNBUILT(func_difference)
UNBUILT(func_diskspace)
UNBUILT(func_dollar_col)
UNBUILT(func_dollar_row)
UNBUILT(func_dow)
UNBUILT(func_dtoc)
UNBUILT(func_eof)
UNBUILT(func_error)
UNBUILT(func_exp)
UNBUILT(func_fcount)
UNBUILT(func_field)
UNBUILT(func_file)
UNBUILT(func_fklabel)
UNBUILT(func_fkmax)
UNBUILT(func_flock)
UNBUILT(func_found)
UNBUILT(func_getenv)
UNBUILT(func_iif)
UNBUILT(func_inkey)
UNBUILT(func_int)
UNBUILT(func_isalpha)
UNBUILT(func_iscolor)
UNBUILT(func_islower)
UNBUILT(func_isupper)
UNBUILT(func_left)
UNBUILT(func_len)
UNBUILT(func_lock)
UNBUILT(func_log)
UNBUILT(func_lower)
UNBUILT(func_ltrim)
UNBUILT(func_lupdate)
UNBUILT(func_max)
UNBUILT(func_message)
UNBUILT(func_min)
UNBUILT(func_mod)
UNBUILT(func_month)
UNBUILT(func_ndx)
UNBUILT(func_os)
UNBUILT(func_pcol)
UNBUILT(func_prow)
UNBUILT(func_readkey)
UNBUILT(func_reccount)
UNBUILT(func_recno)
UNBUILT(func_recsize)
UNBUILT(func_replicate)
UNBUILT(func_right)
UNBUILT(func_round)
UNBUILT(func_row)
UNBUILT(func_select)
UNBUILT(func_soundex)
UNBUILT(func_space)
UNBUILT(func_sqrt)
UNBUILT(func_str)
UNBUILT(func_stuff)
UNBUILT(func_substr)
UNBUILT(func_sys)
UNBUILT(func_time)
UNBUILT(func_transform)
UNBUILT(func_trim)
UNBUILT(func_type)
UNBUILT(func_updated)
UNBUILT(func_upper)
UNBUILT(func_val)
UNBUILT(func_version)
UNBUILT(func_year)

// The SET option compiler: until it exists, SET lines do not compile.
__attribute__((weak)) int set_compile_option(LexState&, uint8_t*, int) { return -1; }

// Clause routines of the compiler not written yet: the clause does not compile.
__attribute__((weak)) int clause_append(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_at(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_before(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_blank(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_browse_fields(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_browse_freeze(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_browse_lock(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_browse_noappend(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_browse_nofollow(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_browse_nomenu(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_browse_width(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_call_with(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_clear(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_close(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_copy_files(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_copy_format(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_create(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_declare_list(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_delete(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_display(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_do(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_exclusive(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_expression(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_expression_list(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_extended(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_fields(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_for(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_form_name(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_from_name(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_gather_from(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_go(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_import_type(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_index_on(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_input(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_items(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_join_with(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_label_form(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_label_sample(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_modify(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_name(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_nothing(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_on(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_on_field(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_private(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_prompt_to(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_public(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_read(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_release(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_replace(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_report_heading(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_report_options(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_report_plain(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_report_summary(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_rest_name(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_rest_text(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_restore(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_return(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_sample(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_save(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_scope(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_select(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_sort_on(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_structure(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_to_name(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_to_print(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_to_reference(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_to_references(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_type(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_unique(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_unlock(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_update_from(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_update_random(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_update_replace(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_use_alias(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_use_index(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_use_name(LexState&, uint8_t*, int) { return -1; }
__attribute__((weak)) int clause_while(LexState&, uint8_t*, int) { return -1; }
