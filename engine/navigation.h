// Navigation commands: GO (GOTO), SKIP, LOCATE with the per-area saved
// search that CONTINUE resumes, and SELECT.
#pragma once
#include <array>
#include <cstdint>

#include "storage/workarea.h"

inline constexpr int LOCATE_CODE_MAX = 200;

// The last LOCATE of one work area. The condition offsets count from the
// start of the copied code, plus one, so that 0 means none.
struct LocateScope {
  int16_t has_scope;
  int32_t remaining;
  uint16_t for_offset;
  uint16_t while_offset;
};

struct LocateState {
  std::array<LocateScope, MAX_WORK_AREAS> scope;
  std::array<std::array<uint8_t, LOCATE_CODE_MAX>, MAX_WORK_AREAS> code;
  // The table the search belongs to is still open (cleared at close).
  std::array<bool, MAX_WORK_AREAS> table_open;
};
extern LocateState locate_state;

void cmd_go();
void cmd_skip();
void cmd_locate();
void cmd_continue();
void cmd_select();

// Sets FOUND from the result of a scope step and reports it under TALK.
void area_report_locate(int result);
// The area's table closed: its saved search cannot be continued.
void locate_area_closed(int area);
// Marks the names the saved LOCATE conditions use (the store's relink).
void locate_mark_names();
