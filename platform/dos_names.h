// DOS name space on the host: the drive map, current drive and directories,
// DOS names to host paths (case-insensitive lookup, 8.3 fallback, CP866 to
// UTF-8) and the DOS device names.
//
// Drives: C: is "/" unless VARNO_DRIVE_C names another host folder; D: to Z:
// exist when VARNO_DRIVE_<letter> is set; every other drive is unmapped (15).
// The current drive is C: and its current directory the host working
// directory at start, when that lies under C:'s root (else the root).
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr int DOS_DRIVES = 26;

// DOS devices a typed name may reach.
enum DosDevice : int {
  DOS_DEV_NONE = -1,
  // clang-format off
  DOS_DEV_PRN = 0,   // same target as LPT1
  DOS_DEV_LPT1, DOS_DEV_LPT2, DOS_DEV_LPT3,
  DOS_DEV_COM1, DOS_DEV_COM2, DOS_DEV_COM3,
  // clang-format on
  DOS_DEV_NUL,
  DOS_DEV_CON,
};

// What a mapped name is for.
enum DosNameUse : int {
  DOS_NAME_EXISTING = 0,  // the object must exist (file or directory)
  DOS_NAME_CREATE = 1,    // the parent must exist; an existing case variant is reused
};

struct DosPath {
  std::string host;  // host path (UTF-8)
  int drive;         // 0 = A
  std::string dos;   // full DOS form: "C:\DATA\CUST.DBF"
};

// Re-reads the drive map and the current directory from the environment
// (called at start and by the test reset).
void dos_names_init();
// Host root folder of a drive (0 = A), or nullptr when unmapped.
const char* dos_drive_root(int drive);
int dos_current_drive();  // 0 = A
// Current directory of a drive as a DOS path below its root, without leading
// '\' ("" = root). nullptr when unmapped.
const char* dos_drive_cwd(int drive);
int dos_set_current_drive(int drive);  // 0 or -15
// Sets a drive's current directory from a DOS path ("\DATA", "SUB", "..").
int dos_set_drive_cwd(const char* name);

// The device a name stands for: its last component, without extension and
// without one trailing ':', compared case-insensitively ("prn", "LPT1:",
// "C:\X\NUL.TXT").
DosDevice dos_device_of(const char* name);
// Host target of a device: VARNO_<DEVICE> (PRN falls back to VARNO_LPT1),
// else a file named after the device in the host working directory; NUL is
// /dev/null; CON is "" (the console itself).
std::string dos_device_target(DosDevice dev);
const char* dos_device_name(DosDevice dev);  // "PRN", "LPT1", ...

// Maps a DOS name to a host path. Fails with 15 (unmapped drive), 3 (missing
// directory, '..' above a drive root, a component that is not valid on the
// host, a name longer than 128 characters: refused rather than cut), 2
// (missing file for DOS_NAME_EXISTING). Trailing blanks of a name are
// dropped. Each component is found exactly first, else case-insensitively
// (Latin and Cyrillic letters fold), else by its 8.3 cut. Device names are
// not handled here (see dos_device_of).
int dos_map_name(const char* name, DosNameUse use, DosPath* out);

// A host path as a DOS name under the mapped drives (for the DOS view of
// PATH). False when the path lies under no mapped drive or cannot be shown
// in CP866.
bool dos_name_from_host(std::string_view host, std::string* dos);

// CP866 text to UTF-8; false for bytes that make no host name (NUL, '/', the
// control codes below 32).
bool dos_name_to_utf8(std::string_view cp866, std::string* utf8);
// UTF-8 host name to CP866; false when some character has no CP866 code.
bool dos_name_from_utf8(std::string_view utf8, std::string* cp866);
// Case folding of one CP866 byte to upper case (Latin and Cyrillic).
unsigned char dos_upper(unsigned char c);
// 8.3 cut of one component: base to 8 characters, extension to 3.
std::string dos_cut_83(std::string_view component);
