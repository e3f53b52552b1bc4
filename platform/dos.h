// DOS stand-in (int 21h): files, sharing modes, region locks, directory
// search, drives and directories, environment, memory blocks, date and time.
//
// Result convention, used by every call here: an int (or int64_t) >= 0 is
// success (a handle, a count, a position), a negative value is -(DOS error
// code). The last failing call's code is also kept in `dos_ext_error`, as
// function 59h would report it (a sharing conflict returns -5 but leaves 32
// there, as DOS did).
//
// All names are NUL-terminated CP866 DOS names ("C:\DATA\CUST.DBF",
// "cust.dbf", "..\X"); the mapping to host paths is in dos_names.h.
#pragma once
#include <cstddef>
#include <cstdint>

// DOS error codes.
enum DosError : int {
  DOS_E_INVALID_FUNCTION = 1,
  DOS_E_FILE_NOT_FOUND = 2,
  DOS_E_PATH_NOT_FOUND = 3,
  DOS_E_TOO_MANY_OPEN = 4,
  DOS_E_ACCESS_DENIED = 5,
  DOS_E_INVALID_HANDLE = 6,
  DOS_E_NO_MEMORY = 8,
  DOS_E_INVALID_BLOCK = 9,
  DOS_E_INVALID_ACCESS = 12,
  DOS_E_INVALID_DRIVE = 15,
  DOS_E_NOT_SAME_DEVICE = 17,
  DOS_E_NO_MORE_FILES = 18,
  DOS_E_SEEK = 25,
  DOS_E_WRITE_FAULT = 29,
  DOS_E_READ_FAULT = 30,
  DOS_E_GENERAL_FAILURE = 31,
  DOS_E_SHARING = 32,
  DOS_E_LOCK = 33,
  DOS_E_DISK_FULL = 39,
  DOS_E_NOT_SUPPORTED = 50,
  DOS_E_FILE_EXISTS = 80,
};

// Open mode byte as DOS has it: access in bits 0-2, sharing in bits 4-6,
// no-inherit in bit 7.
enum DosOpenMode : unsigned {
  DOS_ACCESS_READ = 0x00,
  DOS_ACCESS_WRITE = 0x01,
  DOS_ACCESS_RW = 0x02,
  DOS_SHARE_COMPAT = 0x00,    // treated as deny none
  DOS_SHARE_DENY_ALL = 0x10,  // exclusive
  DOS_SHARE_DENY_WRITE = 0x20,
  DOS_SHARE_DENY_READ = 0x30,
  DOS_SHARE_DENY_NONE = 0x40,
  DOS_NO_INHERIT = 0x80,
};

// File attribute bits (find area byte 21, function 4300h).
enum DosAttr : unsigned {
  DOS_ATTR_READ_ONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_VOLUME = 0x08,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
};

enum DosSeekOrigin : int { DOS_SEEK_SET = 0, DOS_SEEK_CUR = 1, DOS_SEEK_END = 2 };

// Function 59h: the code of the last failing call.
extern int dos_ext_error;
int dos_extended_error();

// Interrupt 24h: called where DOS raised a critical error (a failing write
// or read on a DOS device, an I/O error on a drive) with the error code as
// DOS gave it (0x0A write fault, 0x0B read fault, 0x0C general failure) and
// the device information (bit 15 set for a character device, else the drive
// number, 0 = A). The answer: 0 Ignore, 1 Retry, 2 Abort, 3 Fail; Retry
// repeats the call, the others make it fail (an Abort handler is expected to
// leave by an exception). nullptr answers Fail at once.
using DosCriticalHandler = int (*)(int error, int device);
extern DosCriticalHandler dos_critical_handler;
// What DOS itself did: asks "Abort, Retry, Ignore, Fail?" on the screen and
// reads the answer from the keyboard.
int dos_default_critical(int error, int device);

// --- Files -----------------------------------------------------------------
// Open an existing file (3Dh). Sharing modes hold across processes and across
// two opens in one process. A directory, FIFO or device node is refused with
// 5, except the DOS devices PRN, LPT1-3, COM1-3, NUL and CON. Returns a handle.
int dos_open(const char* name, unsigned mode);
// Create or truncate (3Ch with the open mode of 3Dh): the file is truncated
// only after the sharing check passed; a file held by another open in a
// conflicting mode stays untouched and the call fails with 5.
int dos_create(const char* name, unsigned mode);
// Create a new file (5Bh): fails with 80 when the name exists.
int dos_create_new(const char* name, unsigned mode);
// Create a unique file in `dir` (5Ah): `dir` ends in '\' or is empty (current
// directory); the new name (without `dir`) is written to `out` (at least 13
// bytes). The file is left open; returns its handle.
int dos_create_unique(const char* dir, char* out, std::size_t out_size);
// Opens `name` for writing as a printer text stream: a DOS device (PRN, LPTn,
// COMn, NUL, CON) or a file (created or truncated). Writes on the handle add
// CR before each LF, as DOS's text-mode stream did.
int dos_open_text_stream(const char* name);
int dos_close(int handle);
int dos_dup(int handle);  // 45h
// Read/write at the file pointer; count transferred. A write of 0 bytes sets
// the file size to the file pointer (cuts or extends). A short write count
// means the disk is full.
int64_t dos_read(int handle, void* buf, uint32_t count);         // 3Fh
int64_t dos_write(int handle, const void* buf, uint32_t count);  // 40h
// 42h: the new position; a result below 0 or above 0xFFFFFFFF fails with 25.
int64_t dos_seek(int handle, int64_t offset, int origin);
// 3Fh and 40h at a position, in one positioned call of the host, leaving the
// file pointer where it was (devices and text files: a seek, then the call).
int64_t dos_read_at(int handle, uint32_t position, void* buf, uint32_t count);
int64_t dos_write_at(int handle, uint32_t position, const void* buf, uint32_t count);
int dos_set_size(int handle, uint32_t size);  // seek + zero-length write
int dos_commit(int handle);                   // 68h: fsync
int64_t dos_file_size(int handle);            // size without moving the pointer
// IOCTL 4400h: device information word (bit 7 set for a device, 0 for a file).
int dos_device_info(int handle);
// 5C00h / 5C01h: lock or unlock [offset, offset+length). Never waits. A
// conflict with another open (this process or another) is 33; an overlap with
// a range the same handle holds is 33; an unlock that does not name exactly a
// held range is 33. Close releases the handle's locks.
int dos_lock(int handle, uint32_t offset, uint32_t length);
int dos_unlock(int handle, uint32_t offset, uint32_t length);
// 56h: never replaces an existing target (5); refuses a file held open by a
// sharing mode anywhere (5), unless this program holds it denying all
// others. 17 across drives.
int dos_rename(const char* from, const char* to);
// 41h: refuses a read-only file (no write bit in its mode) and a file held
// open by any process (5).
int dos_delete(const char* name);
// 4300h / 4301h: attributes (read-only from the mode bits, directory).
int dos_get_attr(const char* name);
int dos_set_attr(const char* name, unsigned attr);
int dos_mkdir(const char* name);  // 39h
int dos_rmdir(const char* name);  // 3Ah

// --- Directory search ----------------------------------------------------------
// The 43-byte DOS find area: bytes 0-20 reserved (the stand-in keeps its
// search cookie there), 21 attribute, 22 time, 24 date, 26 size (u32 LE),
// 30 name (8.3, NUL-terminated, CP866).
inline constexpr std::size_t DOS_FIND_AREA_SIZE = 43;
inline constexpr std::size_t DOS_FIND_ATTR = 21, DOS_FIND_TIME = 22, DOS_FIND_DATE = 24, DOS_FIND_SIZE = 26,
                             DOS_FIND_NAME = 30;
// 4Eh: pattern with DOS wildcards ("C:\DATA\*.DBF"); attribute mask 0 finds
// ordinary and read-only files, DOS_ATTR_DIRECTORY adds directories. Entries
// come in sorted order; hidden (dot) files, names that do not fit 8.3 in
// CP866 and files of 4 GiB or more are not listed. A pattern without
// wildcards finds what an open of it would find. Returns 0 and fills the
// area, -18 when nothing matches, -3 when the directory is missing.
int dos_find_first(const char* pattern, unsigned attr_mask, uint8_t* area);
int dos_find_next(uint8_t* area);  // 4Fh: 0 or -18
// DOS wildcard match of one 8.3 name against a pattern (both CP866; Latin and
// Cyrillic letters fold).
bool dos_wild_match(const char* pattern, const char* name);

// --- Drives and directories ---------------------------------------------------------
int dos_get_drive();           // 19h: 0 = A, 2 = C
int dos_set_drive(int drive);  // 0Eh (0 = A); -15 when unmapped
// 47h: current directory of `drive` (0 = current, 1 = A) without drive and
// leading '\'; the root gives "". `out` holds at least 64 bytes.
int dos_get_cwd(int drive, char* out, std::size_t out_size);
int dos_chdir(const char* name);  // 3Bh
struct DosDiskFree {
  uint16_t sectors_per_cluster;
  uint16_t available_clusters;
  uint16_t bytes_per_sector;
  uint16_t total_clusters;
};
// 36h (drive 0 = current, 1 = A). Large disks report at most 65535 clusters
// of 32 KB, as DOS did.
int dos_free_space(int drive, DosDiskFree* out);

// --- System ----------------------------------------------------------------
// clang-format off
struct DosVersion { uint8_t major, minor; };
// clang-format on
DosVersion dos_version();  // 30h; VARNO_DOS_VERSION="5.0" overrides 6.22
// 5E00h: 15-character blank-padded machine name (NUL-terminated in `out`, 16
// bytes) and CX (validity flag * 256 + name number). VARNO_MACHINE_NAME, else
// the host name. Fails with 1 when neither gives a name.
int dos_machine_name(char* out, uint16_t* cx);
// The DOS view of the environment, CP866, "NAME=value" entries. PATH is in
// DOS form (';'-separated, drive letters); host PATH entries outside every
// mapped drive are left out. nullptr when not set. Names compare exactly
// (DOS upper-cases them: the host names are kept as they are).
const char* dos_getenv(const char* name);
// The whole block: entries each NUL-terminated, an empty entry at the end.
const char* dos_environment();
// RUN / !: hands the command line (CP866) to COMSPEC, else /bin/sh -c. At a
// terminal the program gets the terminal (restored meanwhile, redrawn after);
// headless, its output is shown on the emulated screen and its input is
// empty. Returns the exit status or -error.
int dos_exec_shell(const char* command_line);
// Runs an editor program directly, never through a shell: the command's
// words (CP866, separated by blanks; the first is the program, looked up
// along the host PATH) and then the host path of the DOS file name. The
// file, when it exists, is handed over in UTF-8 and read back into CP866
// afterwards. The terminal is handed over as for RUN. Returns the exit
// status, or -error (2 when the program cannot be started).
int dos_exec_editor(const char* command, const char* file_name);
// Makes a new folder with a unique name (8 characters, returned in out) in
// the DOS folder `dir` ("" or ending in '\'), which only this user may
// enter. 0, or -error.
int dos_create_private_dir(const char* dir, char* out, std::size_t out_size);

// --- Memory blocks (48h, 49h) ----------------------------------------------------
// The emulated conventional memory the program may take (VARNO_DOS_MEMORY in
// bytes, default 327680). 48h: on success *block points at paragraphs * 16
// bytes (16-byte aligned, zeroed); on -8 *largest holds the largest block
// still available, in paragraphs.
int dos_alloc_mem(uint16_t paragraphs, void** block, uint16_t* largest);
int dos_free_mem(void* block);  // 49h

// --- Date and time (2Ah, 2Ch) ---------------------------------------------------
// Local time, or the clock fixed by VARNO_TEST_CLOCK="YYYY-MM-DD HH:MM:SS".
// clang-format off
struct DosDate { uint16_t year; uint8_t month, day, weekday; };  // weekday 0 = Sunday
struct DosTime { uint8_t hour, minute, second, hundredths; };
// clang-format on
DosDate dos_get_date();
DosTime dos_get_time();
// DOS packed forms, as in the find area.
uint16_t dos_pack_date(const DosDate& d);
uint16_t dos_pack_time(const DosTime& t);
