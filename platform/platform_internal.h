// Internals shared by the files of the platform stand-in (not an interface
// for the rest of the system).
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// errno -> DOS error code.
int plat_dos_error(int err);
// Records `code` as the extended error and returns -code.
int plat_fail(int code);

// Fault injection: true when this call of `op` must fail; *code receives the
// DOS error (0 for a short write).
bool plat_fault_hit(int op, int* code);
void plat_faults_reset();
int64_t plat_fixed_free_space();  // < 0 when not fixed

// Clock.
void plat_clock_init();  // reads VARNO_TEST_CLOCK
bool plat_clock_fixed();
void plat_clock_reset();
// Local seconds since midnight at system second s, as the tick counter
// takes them (a system look-up at most once per minute).
uint32_t plat_local_second_of_day(time_t s);

// Keyboard queue fed by the backends and the test queue.
void plat_keys_reset();
void plat_key_push(uint16_t key);
bool plat_key_pending();
uint16_t plat_key_front();
uint16_t plat_key_take();
extern uint32_t plat_keys_taken;  // keys taken so far (side channel)

// Backend hooks called by the BIOS layer.
void backend_poll_input(int timeout_ms);             // moves input into the key queue
void backend_note_wait();                            // side channel: blocking for a key
void backend_note_held();                            // side channel: typed keys held back
void backend_scrolled_off(int first_row, int rows);  // rows leave the top
void backend_reset_for_test();
bool backend_test_mode();
bool backend_quit_signalled();  // SIGTERM / SIGHUP arrived
void backend_call_end_of_input();
void backend_video_touched();
int backend_lock_keys();  // Num / Caps Lock bits of the shift state

// Environment and DOS memory, files and finds, EMS (test reset).
void dos_env_reset();
void dos_memory_reset();
void dos_files_reset();
void ems_reset();
void bios_video_init();
uint32_t plat_dos_memory_size();
void plat_set_dos_memory_size(uint32_t bytes);

// CP866 <-> UTF-8 for screen and keyboard.
std::string plat_cp866_to_utf8(std::string_view s);
void plat_write_stdout(std::string_view s);  // headless sink or fd 1
