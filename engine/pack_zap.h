// INSERT, PACK and ZAP: the commands that restructure the records of the
// current table (handlers cmd_insert, cmd_pack, cmd_zap, declared in
// interp/handlers.h). All three need the table open for exclusive use.
#pragma once
#include <cstdint>

#include "storage/workarea.h"

// PACK's two free names beside the table: the work table (the table's name
// with BAK when that name is free) and the name the old table is held under
// while the packed one takes its place. False when no free name is found.
bool pack_work_names(const char* table, char* work, char* hold);
