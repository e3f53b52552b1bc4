// The SET command: the option compiler that turns the rest of a SET line
// into code, the handler that runs the options needing immediate work
// (output switches, colours, index list, field list, device), the routine
// that runs every other option, SET COLOR's spec parser and the switch of
// the screen layout with and without the status area.
//
// The SET words most commands read live in base/set_words.h, SET DATE and
// CENTURY in services/dates.h, PATH and DEFAULT in services/file_names.h; the
// words defined here are the ones no other module holds.
#pragma once
#include <cstdint>

#include "services/file_table.h"

struct LexState;

// trace_flag and break_check_flag from ECHO, STEP, HISTORY, DOHISTORY,
// ESCAPE and ON KEY.
void set_recompute_trace_flags();

// Words of the options that only SET holds.
extern bool set_intensity;           // GETs in the enhanced colour
extern bool set_unique;              // INDEX keeps one entry per key
extern bool set_clear;               // a format page clears the screen
extern int set_delimiters;           // 0 off, 1 on (the width of one delimiter column)
extern char set_delimiter_chars[3];  // opening and closing delimiter, "::" by default
extern int set_message_row;          // MENU's message row, 0 = none
extern int set_order;                // SET ORDER TO's last value
extern int history_lines;            // LIST HISTORY without LAST, 20 at start
extern bool set_catalog, set_debug, set_encryption, set_help, set_menus, set_title;
extern char set_catalog_name[FILE_NAME_SIZE];
extern char set_view_name[FILE_NAME_SIZE];

// Saved copies of CONSOLE, PRINTER and DEVICE.
extern bool set_console_saved, set_printer_saved;
extern int set_device_saved;

// SET COLOR's attributes (the status line and the editors read them).
extern uint8_t colour_standard, colour_enhanced, colour_border;
// 0 monochrome, 1 CGA, 2 EGA/VGA; -1: taken from the video segment.
extern int display_type;
int set_display_type();

// Clause 0x2C: bytes written, 0 when no SET option word follows (bare
// SET), -n for error n.
int set_compile_option(LexState& lex, uint8_t* out, int room);
// 1 and ON (82) or OFF (81) written when the next token is ON or OFF.
int set_compile_on_off(LexState& lex, uint8_t* out);

void cmd_set();
// Runs the option at code_ptr that cmd_set does not take itself.
void set_option();
// The full-screen settings menu of a bare SET (screen/set_menu.cpp).
void set_menu();

// SET COLOR with code_ptr behind the option code.
void set_color();
// One spec from p up to ',' or end into target; p moves behind it.
// 1 valid, 0 invalid.
int set_parse_color_spec(const char*& p, const char* end, uint8_t& target);

// Screen layout with and without the three status rows.
void set_status_area_on();
void set_status_area_off();

// Provided by the field lists and the format files; placeholders in
// pending_set.cpp answer until they land.
void area_set_fields_mode(int on);
void area_set_fields_list();             // code_ptr behind TO
void set_format_file(const char* name);  // nullptr or "" closes
