// Page cache: 4 KB pages of the files this program holds alone (opened
// exclusively, so no other program writes them), in host memory under the
// block cache. An extent loaded again after the block cache dropped it for
// room, or a record fetched after a SEEK, is then a copy from memory and
// not a read of the file. Every write to such a file goes through here and
// keeps the pages in step; a file written around it is forgotten whole.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr uint32_t PAGE_SIZE = 4096;
inline constexpr size_t PAGE_CACHE_DEFAULT_KB = 65536;

// The room for pages in kilobytes (PCACHE of config.vn; 0: none). Pages
// beyond a smaller room are given up.
void page_cache_set_kilobytes(size_t kilobytes);
size_t page_cache_kilobytes();

// Reads count bytes at position of open file `index` into buf through the
// pages (reading a missing page whole from the file with one positioned
// read), a read longer than a page straight from the file; the count read,
// short at the end of the file, or -error.
int64_t page_cache_read(int index, int handle, uint32_t position, void* buf, uint32_t count);
// The bytes just written at position: the pages that hold them take them.
void page_cache_wrote(int index, uint32_t position, const void* buf, uint32_t count);
// Every page of the file goes (closed, cut, or written around the pages).
void page_cache_forget(int index);
// Pages held, for the tests.
size_t page_cache_pages();
