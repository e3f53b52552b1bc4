// The SET words: the on/off switches and values that SET changes, with the
// values they start with. (SET DATE and SET CENTURY live with the dates, the
// words that only SET reads with the SET command.)
#pragma once
#include <cstdint>

extern bool set_talk, set_status, set_scoreboard, set_safety, set_bell, set_escape, set_console,
    set_exclusive, set_headings;
extern uint16_t set_exact;  // 16-bit: the operators read it as a word
extern uint16_t set_decimals;
extern bool set_deleted, set_carry, set_fixed, set_confirm, set_echo, set_step, set_printer, set_alternate,
    set_history, set_dohistory;
extern bool set_fields;  // SET FIELDS: only the fields of the list are seen
extern int set_margin, set_memowidth, set_typeahead, set_odometer;
extern int set_device;            // keyword code: 96 SCREEN, 87 PRINTER
extern char set_printer_to[256];  // SET PRINTER TO, "PRN:" at start

inline constexpr int SET_DEVICE_SCREEN = 96;
inline constexpr int SET_DEVICE_PRINTER = 87;
