// Placeholders for the index search calls that scopes and navigation make
// before index positioning lands. Each is weak: the real definition wins.
// Until then no area has a controlling index, so they are never reached.
#include <cstdint>

#include "interp/error.h"

__attribute__((weak)) int32_t index_go_top(int) { err_raise(1); }
__attribute__((weak)) int32_t index_go_bottom(int) { err_raise(1); }
__attribute__((weak)) int32_t index_skip_entries(int, int32_t, int32_t) { err_raise(1); }
__attribute__((weak)) int32_t index_find_entry(int, const uint8_t*, int32_t, int32_t) { err_raise(1); }
