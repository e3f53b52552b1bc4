// The SET words and their start values.
#include "base/set_words.h"

bool set_talk = true, set_status = true, set_scoreboard = true, set_safety = true, set_bell = true,
     set_escape = true, set_console = true, set_exclusive = true, set_headings = true,
     set_history = true;  // the prompt recalls earlier lines from the start
uint16_t set_exact = 0;
uint16_t set_decimals = 2;
bool set_deleted = false, set_carry = false, set_fixed = false, set_confirm = false, set_echo = false,
     set_step = false, set_printer = false, set_alternate = false, set_dohistory = false;
bool set_fields = false;
int set_margin = 0, set_memowidth = 50, set_typeahead = 20, set_odometer = 1;
int set_device = SET_DEVICE_SCREEN;
char set_printer_to[256] = "PRN:";
