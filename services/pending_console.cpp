// Placeholders for what the console and the output channels call in pieces
// not built yet (status line indicators, the editors'
// insert mode). Each is weak: the real definition wins when it lands.
#include "services/console.h"

// Nothing drawn: report the current state as shown, so nothing is redrawn.
__attribute__((weak)) uint16_t get_insert_flag = 0;
