// Placeholders for READ's GET-list services until READ lands: the GET list
// is the storage pool alone, and no READ ever runs.
#include "interp/startup.h"
#include "screen/clear.h"
#include "services/storage_pools.h"

__attribute__((weak)) void get_clear_all() { pool_clear(get_pool); }
__attribute__((weak)) bool read_callback_running() { return false; }
