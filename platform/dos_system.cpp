// DOS system calls of the stand-in: drives and current directories, free
// space, version, machine name, the DOS view of the environment, RUN through
// a shell, running an external editor on a file, private temporary folders,
// and the emulated conventional memory blocks.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/cp866.h"
#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/platform_internal.h"
#include "platform/test_hooks.h"

// Carries out DOS system calls with host means and keeps the state they need between calls. Drive
// and directory changes update the DOS view first and then move the host working directory after
// it. The environment is converted once into a block of NUL-ended entries, from which lookups
// return pointers until it is rebuilt. Shell and editor runs share one fork-and-wait routine,
// which either hands over the terminal or copies the child's output to the emulated screen. Memory
// blocks come from the host heap but are counted against a fixed budget.
extern char** environ;

// --- Drives and directories ---------------------------------------------------

namespace {

// Keeps the host working directory on the DOS current directory, so that
// relative host paths (device files, RUN) land where DOS would put them.
void sync_host_cwd() {
  // The stored directory is sent through the full mapping again, because the host spelling of its
  // parts may differ in case. A failed mapping leaves the host directory where it was.
  int d = dos_current_drive();
  const char* cwd = dos_drive_cwd(d);
  if (!cwd) return;
  std::string name = std::string(1, char('A' + d)) + ":\\" + cwd;
  DosPath p;
  if (dos_map_name(name.c_str(), DOS_NAME_EXISTING, &p) == 0 && chdir(p.host.c_str()) != 0) {
    // The folder vanished: the DOS view stays as it was.
  }
}

}  // namespace

int dos_get_drive() { return dos_current_drive(); }

int dos_set_drive(int drive) {
  int r = dos_set_current_drive(drive);
  if (r == 0) sync_host_cwd();
  return r;
}

int dos_get_cwd(int drive, char* out, std::size_t out_size) {
  // Drive 0 means the current one and 1 means A:, one higher than the numbering of the drive map.
  int d = drive == 0 ? dos_current_drive() : drive - 1;
  const char* cwd = dos_drive_cwd(d);
  if (!cwd) return plat_fail(DOS_E_INVALID_DRIVE);
  std::size_t n = std::strlen(cwd);
  // The terminating NUL must fit too: "DATA" needs 5 bytes. When it does not fit, nothing is
  // written.
  if (n + 1 > out_size) return plat_fail(DOS_E_PATH_NOT_FOUND);
  std::memcpy(out, cwd, n + 1);
  return 0;
}

// A path on another drive changes that drive's directory only; the host directory still follows
// the current drive.
int dos_chdir(const char* name) {
  int r = dos_set_drive_cwd(name);
  if (r == 0) sync_host_cwd();
  return r;
}

int dos_free_space(int drive, DosDiskFree* out) {
  int d = drive == 0 ? dos_current_drive() : drive - 1;
  const char* root = dos_drive_root(d);
  if (!root) return plat_fail(DOS_E_INVALID_DRIVE);
  uint64_t total = 0, avail;
  int64_t fixed = plat_fixed_free_space();
  if (fixed >= 0) {
    avail = uint64_t(fixed);
    // A preset free space still needs a plausible disk around it, so the total is at least 2 GB
    // and never below the free amount.
    total = std::max<uint64_t>(avail, 1ULL << 31);
  } else {
    struct statvfs vs;
    if (statvfs(root, &vs) != 0) return plat_fail(plat_dos_error(errno));
    // Block counts are in units of f_frsize, and f_bavail leaves out the blocks reserved for
    // privileged users.
    avail = uint64_t(vs.f_bavail) * vs.f_frsize;
    total = uint64_t(vs.f_blocks) * vs.f_frsize;
  }
  // 512-byte sectors; the smallest cluster that keeps the counts in 16 bits,
  // at most 64 sectors (32 KB), as DOS reported large disks.
  uint64_t spc = 1;
  while (spc < 64 && total / (512 * spc) > 0xFFFF) spc *= 2;
  out->bytes_per_sector = 512;
  out->sectors_per_cluster = uint16_t(spc);
  // A 100 MB disk has 204800 sectors; 4 per cluster gives 51200, which fits. At 2 GB even 64 per
  // cluster gives 65536, so the count is clamped to 65535 instead of wrapping to 0.
  out->available_clusters = uint16_t(std::min<uint64_t>(avail / (512 * spc), 0xFFFF));
  out->total_clusters = uint16_t(std::min<uint64_t>(total / (512 * spc), 0xFFFF));
  return 0;
}

// --- System -------------------------------------------------------------------

DosVersion dos_version() {
  const char* v = std::getenv("VARNO_DOS_VERSION");
  int major = 6, minor = 22;
  // Numbers that sscanf cannot read keep their defaults, so an unparsable value still reports
  // 6.22.
  if (v && *v) std::sscanf(v, "%d.%d", &major, &minor);
  return {uint8_t(major), uint8_t(minor)};
}

// Writes exactly 16 bytes to out: the name cut or padded with blanks to 15, then a NUL. A set but
// empty variable counts as no name and fails, without asking the host.
int dos_machine_name(char* out, uint16_t* cx) {
  const char* v = std::getenv("VARNO_MACHINE_NAME");
  char host[256] = {0};
  std::string name;
  if (v) name = v;
  else if (gethostname(host, sizeof host - 1) == 0) name = host;
  std::string cp;
  if (name.empty() || !dos_name_from_utf8(name, &cp)) return plat_fail(DOS_E_INVALID_FUNCTION);
  for (char& c : cp) c = char(dos_upper(static_cast<unsigned char>(c)));
  cp.resize(15, ' ');
  std::memcpy(out, cp.data(), 15);
  out[15] = 0;
  *cx = 0x0101;  // valid, name number 1
  return 0;
}

// --- Environment -----------------------------------------------------------------

namespace {

// block is a cache of the entries; clearing ready makes the next read build it again. Pointers
// handed out earlier point into it and do not survive a rebuild.
struct EnvState {
  bool ready = false;
  bool overridden = false;
  std::string override_entries;  // "NAME=value\n..."
  std::string block;             // DOS form, NUL-separated
};
EnvState env;

std::string dos_path_list(std::string_view host_path) {
  std::string out;
  std::size_t i = 0;
  while (i <= host_path.size()) {
    std::size_t j = host_path.find(':', i);
    if (j == std::string_view::npos) j = host_path.size();
    std::string dos;
    std::string_view entry = host_path.substr(i, j - i);
    if (!entry.empty() && entry[0] == '/' && dos_name_from_host(entry, &dos)) {
      if (!out.empty()) out += ';';
      out += dos;
    }
    i = j + 1;
  }
  return out;
}

void add_entry(std::string_view utf8_entry) {
  std::size_t eq = utf8_entry.find('=');
  if (eq == std::string_view::npos || eq == 0) return;
  std::string_view key = utf8_entry.substr(0, eq), val = utf8_entry.substr(eq + 1);
  std::string k, v;
  // An entry with a character outside CP866 or a control code such as a line break is dropped
  // whole rather than shown damaged.
  if (!dos_name_from_utf8(key, &k)) return;
  if (key == "PATH") v = dos_path_list(val);
  else if (!dos_name_from_utf8(val, &v) && !val.empty()) return;
  env.block += k + "=" + v;
  // Appended as a single char, since adding an empty string literal would add nothing to the
  // block.
  env.block += '\0';
}

void build_env() {
  env.block.clear();
  if (env.overridden) {
    // Test entries are CP866 already.
    std::size_t i = 0;
    const std::string& s = env.override_entries;
    while (i < s.size()) {
      std::size_t j = s.find('\n', i);
      if (j == std::string::npos) j = s.size();
      // The '=' must lie within this line; one found in a later line does not count.
      if (j > i && s.find('=', i) < j) {
        env.block.append(s, i, j - i);
        env.block += '\0';
      }
      i = j + 1;
    }
  } else {
    for (char** e = environ; e && *e; ++e) add_entry(*e);
  }
  // An empty entry ends the list. It is also what stops dos_getenv at once when there are no
  // entries.
  env.block += '\0';
  env.ready = true;
}

}  // namespace

const char* dos_environment() {
  if (!env.ready) build_env();
  return env.block.c_str();
}

const char* dos_getenv(const char* name) {
  const char* p = dos_environment();
  std::size_t n = std::strlen(name);
  while (*p) {
    // The '=' right after the name rules out longer names: "PATH" does not match "PATHEXT=". The
    // comparison is case-sensitive.
    if (std::strncmp(p, name, n) == 0 && p[n] == '=') return p + n + 1;
    p += std::strlen(p) + 1;
  }
  return nullptr;
}

// Empty text switches back to the host environment. The block itself is rebuilt only at the next
// read.
void test_set_environment(std::string_view entries) {
  env.overridden = !entries.empty();
  env.override_entries = std::string(entries);
  env.ready = false;
}

void dos_env_reset() { env = EnvState{}; }

// --- RUN ----------------------------------------------------------------------

namespace {

// CP866 text to UTF-8, control codes (tabs) unchanged.
std::string host_text(const char* cp866) {
  std::string out;
  for (const char* c = cp866; *c; ++c) {
    unsigned char b = static_cast<unsigned char>(*c);
    utf8_append(out, b < 32 ? char32_t(b) : CP866_TO_UNICODE[b]);
  }
  return out;
}

// The child's output on the emulated screen, as DOS would show it.
void show_child_output(int fd) {
  char buf[4096];
  ssize_t n;
  std::string pending;
  // Ends at end of file, which comes only when every write end of the pipe is closed, including
  // the parent's own copy.
  while ((n = read(fd, buf, sizeof buf)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    pending.append(buf, std::size_t(n));
    std::size_t used = 0;
    // Convert whole UTF-8 sequences; keep a cut one for the next read.
    while (used < pending.size()) {
      unsigned char b = static_cast<unsigned char>(pending[used]);
      std::size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      // A two-byte letter may have its first byte at the end of one read and its second at the
      // start of the next; the first byte then waits in pending.
      if (used + len > pending.size()) break;
      std::size_t k = used;
      char32_t c = utf8_decode(pending, k);
      used = k;
      if (c == '\n') {
        // The emulated screen gets a carriage return as well, so the next line starts at the left
        // edge.
        bios_teletype('\r');
        bios_teletype('\n');
      } else if (c < 0x80) {
        bios_teletype(uint8_t(c));
      } else {
        int x = cp866_from_unicode(c);
        bios_teletype(uint8_t(x < 0 ? '?' : x));
      }
    }
    pending.erase(0, used);
  }
}

// Runs argv (looked up along the host PATH) and waits for it. At a terminal
// the child gets the terminal; headless its input is empty and its output
// goes to the emulated screen. The exit status, or -error when it could not
// be started (with `report_exec`; else a failed exec is status 127).
int run_host_program(const std::vector<std::string>& args, bool report_exec) {
  bool headless = backend_kind() != BACKEND_TERMINAL;
  int out_pipe[2] = {-1, -1};
  int exec_pipe[2] = {-1, -1};
  if (headless && pipe2(out_pipe, O_CLOEXEC) != 0) return plat_fail(plat_dos_error(errno));
  if (report_exec && pipe2(exec_pipe, O_CLOEXEC) != 0) {
    int err = errno;
    if (headless) close(out_pipe[0]), close(out_pipe[1]);
    return plat_fail(plat_dos_error(err));
  }
  // These are pointers into args, which must stay unchanged until the exec. Building them before
  // the fork spares the child any allocation.
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  if (!headless) backend_suspend();
  // Buffered output goes out before the fork, so it appears ahead of what the child prints.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    if (headless) {
      int devnull = open("/dev/null", O_RDONLY);
      if (devnull >= 0) dup2(devnull, 0);
      // The duplicates do not inherit the close-on-exec flag, so they stay open in the new program
      // while the original pipe ends close.
      dup2(out_pipe[1], 1);
      dup2(out_pipe[1], 2);
    }
    // An ignored signal stays ignored across exec, so the default is restored for the new program.
    signal(SIGPIPE, SIG_DFL);
    execvp(argv[0], argv.data());
    int err = errno;
    // Reached only when exec failed. After a successful exec the pipe closes by itself, and the
    // parent reads end of file instead of an error number.
    if (report_exec) (void)!write(exec_pipe[1], &err, sizeof err);
    // Leaves without running the exit handlers or flushing the stdio buffers copied from the
    // parent.
    _exit(127);
  }
  // Saved at once, because the close calls and reads below may change errno before a failed fork
  // is reported.
  int err = errno;
  // With its own write end open, the parent would wait forever in the read below after a
  // successful exec.
  if (report_exec) close(exec_pipe[1]);
  if (headless) {
    close(out_pipe[1]);
    // The output is drained before the wait; a child that fills the pipe would otherwise block and
    // never exit.
    if (pid > 0) show_child_output(out_pipe[0]);
    close(out_pipe[0]);
  }
  int status = 0;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  int exec_error = 0;
  if (report_exec) {
    if (pid > 0 && read(exec_pipe[0], &exec_error, sizeof exec_error) != ssize_t(sizeof exec_error))
      exec_error = 0;
    close(exec_pipe[0]);
  }
  // Comes before the error returns, so the terminal is taken back even when fork or exec failed.
  if (!headless) backend_resume();
  if (pid < 0) return plat_fail(plat_dos_error(err));
  if (exec_error) return plat_fail(plat_dos_error(exec_error));
  // Death by a signal is reported as a shell would: signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// A text file's CP866 bytes as UTF-8, and back: the host program works in
// the terminal's encoding. Bytes below 128 stay as they are; what is no
// UTF-8 on the way back is kept byte for byte, a character without a CP866
// code becomes '?'.
std::string to_utf8(const std::string& cp866) {
  std::string out;
  for (char ch : cp866) {
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) out += ch;
    else utf8_append(out, CP866_TO_UNICODE[b]);
  }
  return out;
}

std::string from_utf8(const std::string& utf8) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      out += char(b);
      ++i;
      continue;
    }
    std::size_t k = i;
    char32_t c = utf8_decode(utf8, k);
    // The decoder's error mark is also a real character, so its own three-byte encoding is
    // compared to tell the two apart. For malformed input only one byte is kept, and decoding
    // restarts at the next one.
    bool bad = c == 0xFFFD && utf8.compare(i, 3, "\xEF\xBF\xBD") != 0;
    if (bad) {
      out += char(b);
      ++i;
      continue;
    }
    int x = cp866_from_unicode(c);
    // Codes below 0x80 are refused here: a non-ASCII character that maps to one would come back as
    // a control or ASCII byte.
    out += char(x >= 0x80 ? x : '?');
    i = k;
  }
  return out;
}

bool read_host_file(const std::string& path, std::string& out) {
  // A final component that is a symbolic link makes the open fail, and so does a missing file; the
  // editor run then skips the conversion.
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
  close(fd);
  return n == 0;
}

bool write_host_file(const std::string& path, const std::string& bytes) {
  // The file must already exist, as nothing here creates it. Its old contents are gone as soon as
  // the open succeeds.
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += std::size_t(n);
  }
  // The result of close counts as well, because some file systems report a failed write only
  // there.
  return close(fd) == 0 && done == bytes.size();
}

}  // namespace

int dos_exec_shell(const char* command_line) {
  std::string line = host_text(command_line);
  const char* comspec = std::getenv("COMSPEC");
  std::string shell = comspec && *comspec ? comspec : "/bin/sh";
  // An empty command starts the shell by itself. Without exec reporting, a shell that cannot be
  // started shows up as status 127.
  if (line.empty()) return run_host_program({shell}, false);
  return run_host_program({shell, "-c", line}, false);
}

// The file is rewritten as UTF-8 in place, edited, and turned back to CP866 in the same place.
// Splitting the command at blanks knows no quoting, but the file path is added as one argument, so
// blanks in it do no harm.
int dos_exec_editor(const char* command, const char* file_name) {
  std::vector<std::string> args;
  std::string text = host_text(command);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t j = text.find(' ', i);
    if (j == std::string::npos) j = text.size();
    if (j > i) args.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  if (args.empty()) return plat_fail(DOS_E_FILE_NOT_FOUND);
  DosPath p;
  int r = dos_map_name(file_name, DOS_NAME_CREATE, &p);
  if (r < 0) return r;
  std::string bytes;
  // A file that does not exist yet cannot be read, so the write is skipped and the editor may
  // create it.
  if (read_host_file(p.host, bytes) && !write_host_file(p.host, to_utf8(bytes)))
    return plat_fail(DOS_E_WRITE_FAULT);
  args.push_back(p.host);
  int status = run_host_program(args, true);
  // Runs whatever the status was, since the file was already converted and must return to CP866
  // even if the editor failed to start. A failed write here replaces the editor's status.
  if (read_host_file(p.host, bytes) && !write_host_file(p.host, from_utf8(bytes)))
    return plat_fail(DOS_E_WRITE_FAULT);
  return status;
}

// dir is put directly before the new name, so it must end in a separator or a drive colon unless
// it is empty. Only the bare name is returned in out, not the directory.
int dos_create_private_dir(const char* dir, char* out, std::size_t out_size) {
  static uint32_t serial = 0;
  // Tick count and process id make runs start at different names. The low bit keeps the seed from
  // being 0, which marks it as not yet set.
  if (serial == 0) serial = (bios_ticks() ^ uint32_t(getpid()) << 8) | 1;
  // "VN", six hex digits and the NUL take 9 bytes.
  if (out_size < 9) return plat_fail(DOS_E_INVALID_FUNCTION);
  std::string d = dir ? dir : "";
  for (int tries = 0; tries < 1000; ++tries) {
    char nm[16];
    std::snprintf(nm, sizeof nm, "VN%06X", unsigned(serial & 0xFFFFFF));
    serial = serial * 1103515245u + 12345u;
    DosPath p;
    int r = dos_map_name((d + nm).c_str(), DOS_NAME_CREATE, &p);
    if (r < 0) return r;
    if (mkdir(p.host.c_str(), 0700) == 0) {
      std::snprintf(out, out_size, "%s", nm);
      return 0;
    }
    // mkdir itself decides whether the name is free, so no other process can take it between a
    // test and the creation. Only an existing name leads to another try.
    if (errno != EEXIST) return plat_fail(plat_dos_error(errno));
  }
  return plat_fail(DOS_E_ACCESS_DENIED);
}

// --- Memory blocks -----------------------------------------------------------------

namespace {

// used is the sum of the sizes in blocks; allocation and release must change both together. The
// default size of 327680 bytes is 20480 paragraphs.
struct DosMemory {
  uint32_t size = 327680;  // bytes the program may take
  uint32_t used = 0;
  bool configured = false;
  std::map<void*, uint32_t> blocks;  // block -> bytes
};
DosMemory dmem;

void mem_configure() {
  if (dmem.configured) return;
  // Set first so that the variable is read once only. A value below 0 or above 16 MB leaves the
  // default in place.
  dmem.configured = true;
  const char* v = std::getenv("VARNO_DOS_MEMORY");
  if (v && *v) {
    long n = std::strtol(v, nullptr, 10);
    if (n >= 0 && n <= 16L * 1024 * 1024) dmem.size = uint32_t(n);
  }
}

}  // namespace

uint32_t plat_dos_memory_size() {
  mem_configure();
  return dmem.size;
}

void plat_set_dos_memory_size(uint32_t bytes) {
  // Configures first, so that a later first use does not replace the new size with the one from
  // the environment.
  mem_configure();
  dmem.size = bytes;
}

int dos_alloc_mem(uint16_t paragraphs, void** block, uint16_t* largest) {
  mem_configure();
  uint32_t bytes = uint32_t(paragraphs) * 16;
  // The size may have been lowered below what is already in use, and the unsigned difference would
  // then wrap to a huge number.
  uint32_t left = dmem.size > dmem.used ? dmem.size - dmem.used : 0;
  // A request for 0 paragraphs fails too and reports the largest block: with 327680 bytes left
  // that is 20480.
  if (bytes == 0 || bytes > left) {
    if (largest) *largest = uint16_t(std::min<uint32_t>(left / 16, 0xFFFF));
    return plat_fail(DOS_E_NO_MEMORY);
  }
  // The size is a multiple of 16 by construction, as aligned_alloc expects for this alignment.
  void* p = std::aligned_alloc(16, bytes);
  if (!p) return plat_fail(DOS_E_NO_MEMORY);
  std::memset(p, 0, bytes);
  dmem.blocks[p] = bytes;
  dmem.used += bytes;
  *block = p;
  return 0;
}

int dos_free_mem(void* block) {
  // Only the start address of a live block is accepted, so a second release of the same block
  // returns an error instead of reaching free.
  auto it = dmem.blocks.find(block);
  if (it == dmem.blocks.end()) return plat_fail(DOS_E_INVALID_BLOCK);
  dmem.used -= it->second;
  std::free(it->first);
  dmem.blocks.erase(it);
  return 0;
}

// Frees the blocks still held and sets the use back to 0, but keeps the configured size. Block
// pointers held by callers are invalid afterwards.
void dos_memory_reset() {
  for (auto& b : dmem.blocks) std::free(b.first);
  uint32_t keep = dmem.size;
  bool conf = dmem.configured;
  dmem = DosMemory{};
  dmem.size = keep;
  dmem.configured = conf;
}
