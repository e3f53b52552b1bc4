// Index search and positioning: the key search of FIND, SEEK and related
// areas, the first and last entries, and moves by a number of entries along
// the chained leaves. Each operation takes the index lock for its own
// duration and leaves the slot's current entry on the entry it returned.
#pragma once
#include <cstdint>

#include "storage/index_file.h"

int32_t index_seek_key(int slot, const char* text, int length);
int32_t index_search_node(int slot, const char* text, uint32_t node, int compare_length, int depth = 0);
int32_t index_find_entry(int slot, const uint8_t* key, int32_t record, int32_t step);
int32_t index_skip_entries(int slot, int32_t record, int32_t step);
int32_t index_go_top(int slot);
int32_t index_go_bottom(int slot);
