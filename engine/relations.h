// Relations: the table of SET RELATION links between work areas, the cycle
// and second-parent checks, the per-area parent links derived from the
// area chosen with SELECT, and the operations on a set of areas (sync,
// write back, re-read) that commands touching several areas use. Children
// are moved lazily: a record move marks them stale, and rel_sync_child
// brings one in step when its fields or area are next needed.
#pragma once
#include <array>
#include <cstdint>

#include "storage/workarea.h"

inline constexpr int MAX_RELATIONS = 15;
inline constexpr int RELATION_EXPR_MAX = 60;

struct RelationEntry {
  uint16_t in_use;
  uint16_t parent;                        // 1..10
  uint16_t child;                         // 1..10
  uint8_t expression[RELATION_EXPR_MAX];  // begin byte to end byte
};

extern std::array<RelationEntry, MAX_RELATIONS> relation_table;
extern bool rel_links_valid;  // the areas' links match the table and selection

// One flag per work area 0..10 (first byte of each entry non-zero).
using AreaSet = std::array<uint32_t, MAX_WORK_AREAS>;

void rel_set_relation();
int rel_reaches(int from, int to);
void rel_clear_parent(int area);
void rel_rebuild_links(bool force);
void rel_link_children(bool* seen, int parent);
void rel_sync_child(int area);
void rel_sync_set(const AreaSet& set);
void rel_commit_set(const AreaSet& set);
void rel_refresh_set(const AreaSet& set);
// Brings the children in step when the area is the current one, then frees
// every relation that names the area (as parent or child). Never fails.
void rel_close_area(int area);
