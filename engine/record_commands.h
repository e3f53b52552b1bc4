// Record-changing commands that walk a scope: DELETE (and DELETE FILE,
// which is ERASE), RECALL and REPLACE with its field/expression pairs,
// possibly in several work areas linked by relations.
#pragma once
#include <array>
#include <cstdint>

#include "engine/relations.h"

void cmd_delete();
void cmd_recall();
void cmd_replace();

// One "field WITH expression" of REPLACE. A compiled line of 255 bytes
// holds fewer pairs than this (each takes at least six bytes).
struct ReplacePair {
  int16_t area;
  int16_t field;
  const uint8_t* expression;
};
inline constexpr int MAX_REPLACE_PAIRS = 64;

struct ReplaceList {
  std::array<ReplacePair, MAX_REPLACE_PAIRS> pairs;
  int count = 0;
  AreaSet areas{};
  uint32_t key_mask = 0;  // index slots whose keys use a replaced field
};

// The pairs at code_ptr, each field resolved (in another area through its
// alias) and its expression's place kept; code_ptr is left behind them.
void replace_read_pairs(ReplaceList& list);
// Every pair in order: a later expression sees what the earlier pairs
// stored into the same record.
void replace_store_pairs(const ReplaceList& list);
