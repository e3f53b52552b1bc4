// Test interface of the platform stand-in: fixed clock and ticks, key queue,
// fault injection, fixed free space and environment, headless capture.
// Nothing in the system itself calls these.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Resets every platform state to what a fresh start has: video memory, the
// cursor, key queue, open handles (closed), find searches, DOS memory, EMS,
// faults, fixed values; re-reads the drive map from the environment.
void test_platform_reset();

// Clock: fixes the date and time ("YYYY-MM-DD HH:MM:SS", as VARNO_TEST_CLOCK);
// false on a malformed text. Under a fixed clock the tick counter is the fixed
// time's ticks plus what test_advance_ticks / bios_wait_tick added.
bool test_set_clock(std::string_view text);
void test_clear_clock();
void test_advance_ticks(uint32_t ticks);

// Keys: appended to the queue that bios_read_key takes from before stdin.
void test_push_key(uint16_t key_word);
// UTF-8 text as typed keys (LF = Enter, Cyrillic to CP866).
void test_push_text(std::string_view utf8);
// Marks input as ended once the queue is empty (as headless end of input).
void test_end_input();
// Bells rung since the last reset.
int test_bell_count();

// Faults: the n-th call (1 = the next one) of the operation fails with
// `dos_error`; 0 clears. With `persist`, every call after it fails too, until
// cleared (a disk that has died), so that no retry gets through.
// clang-format off
enum TestFaultOp : int { FAULT_WRITE = 0, FAULT_RENAME, FAULT_DELETE, FAULT_OPEN, FAULT_READ,
                         FAULT_COMMIT, FAULT_OPS };
// clang-format on
void test_fail_nth(TestFaultOp op, int n, int dos_error, bool persist = false);
// A failing write writes nothing: this one writes half the bytes and reports
// the short count (disk full) instead of failing.
void test_fail_write_short(int n, bool persist = false);

// Free space every drive reports (bytes); negative = the real value.
void test_set_free_space(int64_t bytes);
// Replaces the DOS environment by these "NAME=value" entries (CP866,
// separated by '\n'); an empty view restores the host's.
void test_set_environment(std::string_view entries);
// Emulated DOS memory in bytes (takes effect at the reset or now when no
// block is taken).
void test_set_dos_memory(uint32_t bytes);

// Headless output goes to `sink` instead of stdout (nullptr restores).
void test_capture_output(std::string* sink);
// Leaves the test backend (key queue, no signal handlers) in a forked child
// that stands for the real program: backend_start then starts a real one.
void test_leave_test_backend();
// One screen row as CP866 text, trailing blanks kept (80 bytes).
std::string test_screen_row(int row);
// The headless exit transcript of the current screen (what would be
// written at exit), as UTF-8.
std::string test_screen_dump();
