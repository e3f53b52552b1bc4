// Large buffers of host memory (the page cache, the kept copies of index
// nodes): taken from the host in whole pages, with huge pages asked for
// where the host gives them, so that reads scattered over tens of megabytes
// miss the processor's address cache less often.
#pragma once
#include <cstddef>

// Zeroed memory of `bytes`, or nullptr when the host refuses it.
void* host_large_alloc(size_t bytes);
// Gives back what host_large_alloc gave, with the same byte count.
void host_large_free(void* block, size_t bytes);
