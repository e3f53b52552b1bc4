// DOS name space on the host: drive map, current drive and directories, and
// the mapping of DOS names to host paths (case folding, 8.3 fallback, CP866
// to UTF-8), plus the DOS device names.
#include "platform/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/platform_internal.h"

namespace {

// Keeps one table of drives and their host folders, and turns DOS names into host paths by walking
// the host tree one component at a time. The table is filled from the environment on first use.
// dos_map_name puts a relative name below its drive's current directory, looks up each part and
// checks links on the way; dos_set_drive_cwd stores the DOS form that comes out as the base for
// later names. The reverse direction picks the mapped root that lies closest above a host path.
// Device names are recognised from their text alone, apart from the mapping.
constexpr std::size_t MAX_DOS_NAME = 128;

// Both arrays are indexed by drive number, so the initial current drive 2 is C:. A stored cwd has
// no leading or trailing backslash, which lets it be split like the tail of a name.
struct DriveMap {
  std::array<std::string, DOS_DRIVES> root;  // host folder, "" = unmapped
  std::array<std::string, DOS_DRIVES> cwd;   // DOS path below the root
  int current = 2;
  bool ready = false;
};
DriveMap drives;

std::string clean_root(const char* p) {
  // A root given relative or through links is kept in its real form, so the
  // working directory is found below it.
  char real[PATH_MAX];
  // When realpath fails, for instance because the folder does not exist yet, the text is kept as
  // given. The loop below stops at one character so that "/" itself survives.
  std::string r = realpath(p, real) ? real : p;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

void ensure_ready() {
  if (!drives.ready) dos_names_init();
}

// Path below a root ("/" root: everything), or false when outside it.
bool below_root(const std::string& root, std::string_view path, std::string_view* rest) {
  if (root == "/") {
    *rest = path.substr(1);
    return true;
  }
  if (path.size() < root.size() || path.compare(0, root.size(), root) != 0) return false;
  // The character after the prefix must be a separator: with root "/srv/data", the path
  // "/srv/database" shares the first nine characters but is not below it.
  if (path.size() > root.size() && path[root.size()] != '/') return false;
  *rest = path.substr(std::min(path.size(), root.size() + 1));
  return true;
}

// A symbolic link may point anywhere on the host: one that leads out of the
// drive's folder (or nowhere) is refused, so that a drive never reaches
// files outside its folder.
bool link_stays_inside(const std::string& root, const std::string& host) {
  struct stat st;
  // A host name that cannot be examined, or is no link, passes here. Only the last component is
  // checked, so dos_map_name calls this after each step of its walk.
  if (root == "/" || lstat(host.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
  char real[PATH_MAX];
  std::string_view rest;
  return realpath(host.c_str(), real) && below_root(root, real, &rest);
}

// Host-relative path ("a/b") to DOS form ("A\B" with Latin upper-cased).
bool host_rest_to_dos(std::string_view rest, std::string* dos) {
  std::string cp;
  if (!dos_name_from_utf8(rest, &cp)) return false;
  for (char& c : cp) {
    if (c == '/') c = '\\';
    else if (c >= 'a' && c <= 'z') c = char(c - 32);
  }
  while (!cp.empty() && cp.back() == '\\') cp.pop_back();
  *dos = cp;
  return true;
}

bool fold_equal(std::string_view a, std::string_view b) {
  // CP866 uses one byte per character, so names of different byte length can never be equal after
  // folding.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (dos_upper(static_cast<unsigned char>(a[i])) != dos_upper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// lstat looks at the entry itself, so a link whose target is gone still counts as found and is
// left for link_stays_inside to judge.
bool exists_host(const std::string& p, struct stat* st) { return lstat(p.c_str(), st) == 0; }

// Finds `comp` (CP866) in host folder `dir`: exact, then folded (the first
// match in byte order, so the choice is stable). Returns the host name.
bool find_in_dir(const std::string& dir, std::string_view comp, std::string* found) {
  std::string utf;
  // A component with no UTF-8 form skips the exact probe and goes straight to the scan.
  if (dos_name_to_utf8(comp, &utf)) {
    struct stat st;
    std::string p = dir == "/" ? "/" + utf : dir + "/" + utf;
    if (exists_host(p, &st)) {
      *found = utf;
      return true;
    }
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  std::string best;
  bool have = false;
  std::string cp;
  while (dirent* e = readdir(d)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!dos_name_from_utf8(n, &cp) || !fold_equal(cp, comp)) continue;
    // readdir gives no fixed order, so the smallest name wins: for "data", a folder holding both
    // "Data" and "DATA" yields "DATA". The name is copied because a later readdir may overwrite
    // the entry.
    if (!have || n < best) best = n, have = true;
  }
  closedir(d);
  if (have) *found = best;
  return have;
}

bool find_component(const std::string& dir, std::string_view comp, std::string* found) {
  if (find_in_dir(dir, comp, found)) return true;
  // The cut is tried only when it changes the name: "CUSTOMERS.DBASE" is searched again as
  // "CUSTOMER.DBA".
  std::string cut = dos_cut_83(comp);
  return cut != comp && find_in_dir(dir, cut, found);
}

std::string join_host(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

bool valid_component(std::string_view c) {
  for (unsigned char b : c)
    if (b < 32 || b == '/' || b == '"' || b == '*' || b == '?' || b == '<' || b == '>' || b == '|')
      return false;
  return true;
}

// Splits a DOS path (after the drive) into components, resolving "." and
// ".." lexically; false when ".." climbs above the root.
bool split_components(std::string_view path, std::vector<std::string>* comps) {
  // Components are appended to whatever comps already holds, so ".." can also remove parts put
  // there by an earlier call: "A\B" followed by "..\C" leaves A and C. Empty parts from doubled or
  // trailing backslashes are dropped.
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('\\', i);
    if (j == std::string_view::npos) j = path.size();
    std::string c(path.substr(i, j - i));
    // DOS ignored trailing blanks and a trailing dot of each component.
    if (c != "." && c != "..") {
      while (!c.empty() && (c.back() == ' ' || c.back() == '.')) c.pop_back();
    }
    if (c == "..") {
      if (comps->empty()) return false;
      comps->pop_back();
    } else if (!c.empty() && c != ".") {
      comps->push_back(c);
    }
    i = j + 1;
  }
  return true;
}

}  // namespace

unsigned char dos_upper(unsigned char c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // Lower-case Cyrillic lies in two separate ranges, hence the two offsets: 0xA0 becomes 0x80, and
  // 0xE0 becomes 0x90. In the last group each pair has its capital on the even code, so clearing
  // the low bit is enough.
  if (c >= 0xA0 && c <= 0xAF) return c - 0x20;  // а..п
  if (c >= 0xE0 && c <= 0xEF) return c - 0x50;  // р..я
  if (c >= 0xF0 && c <= 0xF7) return c & 0xFE;  // Ёё Єє Її Ўў
  return c;
}

std::string dos_cut_83(std::string_view comp) {
  // The base ends at the first dot and the extension at the second, so "A.B.C" becomes "A.B". A
  // dot with nothing after it is dropped.
  std::size_t dot = comp.find('.');
  std::string_view base = comp.substr(0, dot);
  std::string out(base.substr(0, 8));
  if (dot != std::string_view::npos) {
    std::string_view ext = comp.substr(dot + 1);
    std::size_t dot2 = ext.find('.');
    ext = ext.substr(0, std::min<std::size_t>(3, dot2));
    if (!ext.empty()) {
      out += '.';
      out += ext;
    }
  }
  return out;
}

// On failure the output holds the part converted so far, so callers should use it only after a
// true result.
bool dos_name_to_utf8(std::string_view cp866, std::string* utf8) {
  utf8->clear();
  for (unsigned char b : cp866) {
    if (b < 32 || b == '/') return false;
    utf8_append(*utf8, CP866_TO_UNICODE[b]);
  }
  return true;
}

bool dos_name_from_utf8(std::string_view utf8, std::string* cp866) {
  cp866->clear();
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = utf8_decode(utf8, i);
    // A replacement character from the decoder is treated as having no code, so malformed UTF-8 is
    // refused together with characters outside CP866.
    int b = c == 0xFFFD ? -1 : cp866_from_unicode(c);
    if (b < 32) return false;  // control codes and their glyphs make no name
    *cp866 += char(b);
  }
  return true;
}

void dos_names_init() {
  drives = DriveMap{};
  // Set before the rest, so every early return below still leaves a usable map with C: as current
  // drive and its root as directory.
  drives.ready = true;
  for (int d = 0; d < DOS_DRIVES; ++d) {
    char var[] = "VARNO_DRIVE_A";
    // Index 12 is the final letter of the variable name, replaced for each drive in turn.
    var[12] = char('A' + d);
    const char* v = std::getenv(var);
    if (v && *v) drives.root[d] = clean_root(v);
  }
  if (drives.root[2].empty()) drives.root[2].assign(1, '/');
  drives.current = 2;
  char buf[4096];
  if (!getcwd(buf, sizeof buf)) return;
  // The current drive is the one whose root holds the working directory
  // most closely (C: first on a tie).
  int best = -1;
  std::size_t best_len = 0;
  for (int d = 0; d < DOS_DRIVES; ++d) {
    std::string_view rest;
    if (drives.root[d].empty() || !below_root(drives.root[d], buf, &rest)) continue;
    std::size_t len = drives.root[d] == "/" ? 0 : drives.root[d].size();
    // With C: on "/" and D: on "/srv/data", a start in "/srv/data/x" scores 0 for C: and 9 for D:,
    // so D: wins with directory "X". On equal roots the first drive stays, unless the later one is
    // C:.
    if (best < 0 || len > best_len || (len == best_len && d == 2)) best = d, best_len = len;
  }
  if (best < 0) return;
  std::string_view rest;
  below_root(drives.root[best], buf, &rest);
  std::string dos;
  // A working directory that cannot be written in CP866 leaves the start at the root of C:.
  if (host_rest_to_dos(rest, &dos)) {
    drives.current = best;
    drives.cwd[best] = dos;
  }
}

// Checks the range and fills the map on first use, so the other drive functions call it as their
// validity test. The pointer refers to the stored string and lasts only until the map is rebuilt.
const char* dos_drive_root(int drive) {
  ensure_ready();
  if (drive < 0 || drive >= DOS_DRIVES || drives.root[drive].empty()) return nullptr;
  return drives.root[drive].c_str();
}

int dos_current_drive() {
  ensure_ready();
  return drives.current;
}

const char* dos_drive_cwd(int drive) {
  if (!dos_drive_root(drive)) return nullptr;
  return drives.cwd[drive].c_str();
}

int dos_set_current_drive(int drive) {
  if (!dos_drive_root(drive)) return plat_fail(DOS_E_INVALID_DRIVE);
  drives.current = drive;
  return 0;
}

// Changes the directory of the drive named in the path, not the current drive: "D:\DATA" leaves C:
// current. Nothing is stored unless the whole path exists and ends in a directory.
int dos_set_drive_cwd(const char* name) {
  DosPath p;
  int r = dos_map_name(name, DOS_NAME_EXISTING, &p);
  // A missing last component is reported as a missing file by the mapping, but for a directory
  // change it is a missing path.
  if (r < 0) return r == -DOS_E_FILE_NOT_FOUND ? plat_fail(DOS_E_PATH_NOT_FOUND) : r;
  struct stat st;
  if (stat(p.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return plat_fail(DOS_E_PATH_NOT_FOUND);
  // p.dos is "X:\..." : keep what follows "X:\".
  std::string rest = p.dos.substr(3);
  // Only Latin letters are raised. Host case does not matter here, since each later lookup folds
  // the stored parts again.
  for (char& c : rest)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  drives.cwd[p.drive] = rest;
  return 0;
}

namespace {
// The order must match the values of DosDevice, because the enum is used directly as index and an
// index is cast back to the enum.
constexpr std::array<const char*, 9> DEVICE_NAMES = {"PRN",  "LPT1", "LPT2", "LPT3", "COM1",
                                                     "COM2", "COM3", "NUL",  "CON"};
}

const char* dos_device_name(DosDevice dev) { return dev == DOS_DEV_NONE ? "" : DEVICE_NAMES[dev]; }

DosDevice dos_device_of(const char* name) {
  std::string s = name;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // Removed before the search for the last separator; otherwise "PRN:" would be cut after its
  // colon and leave nothing.
  if (!s.empty() && s.back() == ':') s.pop_back();
  std::size_t cut = s.find_last_of("\\/:");
  if (cut != std::string::npos) s = s.substr(cut + 1);
  std::size_t dot = s.find('.');
  if (dot != std::string::npos) s.resize(dot);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.size() < 3 || s.size() > 4) return DOS_DEV_NONE;
  for (char& c : s) c = char(dos_upper(static_cast<unsigned char>(c)));
  for (std::size_t i = 0; i < DEVICE_NAMES.size(); ++i)
    if (s == DEVICE_NAMES[i]) return DosDevice(i);
  return DOS_DEV_NONE;
}

std::string dos_device_target(DosDevice dev) {
  if (dev == DOS_DEV_NUL) return "/dev/null";
  // DOS_DEV_NONE is -1 and must leave here, before the value is used as an index below.
  if (dev == DOS_DEV_CON || dev == DOS_DEV_NONE) return "";
  std::string var = std::string("VARNO_") + DEVICE_NAMES[dev];
  const char* v = std::getenv(var.c_str());
  if ((!v || !*v) && dev == DOS_DEV_PRN) v = std::getenv("VARNO_LPT1");
  if (v && *v) return v;
  // A file named after the device in the working directory.
  return dev == DOS_DEV_PRN ? "PRN" : DEVICE_NAMES[dev];
}

// Fills out only on success; the result is 0 or a negative DOS error. The host path takes the
// spelling found on disk, while the DOS form keeps the components as typed. A name that reduces to
// the root maps to the drive's folder for either use.
int dos_map_name(const char* name, DosNameUse use, DosPath* out) {
  ensure_ready();
  std::string s = name;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  if (s.empty()) return plat_fail(DOS_E_PATH_NOT_FOUND);
  if (s.size() > MAX_DOS_NAME) return plat_fail(DOS_E_PATH_NOT_FOUND);
  for (char& c : s)
    if (c == '/') c = '\\';
  int drive = drives.current;
  std::string_view rest = s;
  if (s.size() >= 2 && s[1] == ':') {
    unsigned char l = dos_upper(static_cast<unsigned char>(s[0]));
    // A Cyrillic letter before the colon folds to a code above 'Z' and is refused here, which
    // keeps the index within the table.
    if (l < 'A' || l > 'Z') return plat_fail(DOS_E_INVALID_DRIVE);
    drive = l - 'A';
    rest = rest.substr(2);
  }
  if (drives.root[drive].empty()) return plat_fail(DOS_E_INVALID_DRIVE);
  std::vector<std::string> comps;
  // Without a leading backslash the name starts at that drive's own directory: "D:FILE" with D: in
  // "DATA" gives the parts DATA and FILE.
  if (rest.empty() || rest[0] != '\\') {
    if (!split_components(drives.cwd[drive], &comps)) return plat_fail(DOS_E_PATH_NOT_FOUND);
  }
  if (!split_components(rest, &comps)) return plat_fail(DOS_E_PATH_NOT_FOUND);
  for (const std::string& c : comps)
    if (!valid_component(c)) return plat_fail(DOS_E_PATH_NOT_FOUND);

  std::string host = drives.root[drive];
  std::string dos = std::string(1, char('A' + drive)) + ":\\";
  for (std::size_t i = 0; i < comps.size(); ++i) {
    bool last = i + 1 == comps.size();
    std::string found;
    if (find_component(host, comps[i], &found)) {
      host = join_host(host, found);
      // Checked before the walk goes on, so no lookup takes place behind a link that leaves the
      // drive.
      if (!link_stays_inside(drives.root[drive], host)) return plat_fail(DOS_E_ACCESS_DENIED);
      if (!last) {
        struct stat st;
        // stat follows the link just accepted, so a linked directory can serve as an intermediate
        // part.
        if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return plat_fail(DOS_E_PATH_NOT_FOUND);
      }
    } else if (!last) {
      return plat_fail(DOS_E_PATH_NOT_FOUND);
    } else if (use == DOS_NAME_EXISTING) {
      return plat_fail(DOS_E_FILE_NOT_FOUND);
    } else {
      std::string utf;
      if (!dos_name_to_utf8(comps[i], &utf)) return plat_fail(DOS_E_PATH_NOT_FOUND);
      // The new last part keeps its full typed name; the 8.3 cut serves only to find existing
      // entries.
      host = join_host(host, utf);
    }
    dos += comps[i];
    if (!last) dos += '\\';
  }
  out->host = host;
  out->drive = drive;
  out->dos = dos;
  return 0;
}

// Works on the text alone, without resolving links or checking that the path exists, and expects
// an absolute path. With D: on "/srv/data", "/srv/data/bin" becomes "D:\bin"; letter case is kept.
// On equal roots the lowest drive letter wins.
bool dos_name_from_host(std::string_view host, std::string* dos) {
  ensure_ready();
  int best = -1;
  std::size_t best_len = 0;
  std::string_view rest;
  for (int d = 0; d < DOS_DRIVES; ++d) {
    std::string_view r;
    if (drives.root[d].empty() || !below_root(drives.root[d], host, &r)) continue;
    std::size_t len = drives.root[d] == "/" ? 0 : drives.root[d].size();
    if (best < 0 || len > best_len) best = d, best_len = len, rest = r;
  }
  if (best < 0) return false;
  std::string cp;
  if (!dos_name_from_utf8(rest, &cp)) return false;
  for (char& c : cp)
    if (c == '/') c = '\\';
  while (!cp.empty() && cp.back() == '\\') cp.pop_back();
  *dos = std::string(1, char('A' + best)) + ":\\" + cp;
  return true;
}
