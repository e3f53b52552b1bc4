// DOS file calls of the stand-in (int 21h): handles over host descriptors,
// sharing modes and region locks as open-file-description locks, create,
// rename, delete, attributes, the DOS devices, and the directory search.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bios.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/platform_internal.h"
#include "platform/test_hooks.h"

// Implements DOS file calls on host descriptors, with a fixed table mapping DOS handle numbers to
// them. An open maps the name, opens a regular file or device, places sharing marks as kernel
// locks, truncates if asked and only then takes a handle; reads, writes, seeks and locks start
// from that handle. Rename and delete probe the same marks to find files in use. Directory
// searches take a sorted snapshot into a slot, and the caller's find area carries the key to it.
// Failures pass through one helper that records the extended error code; sharing conflicts set it
// directly.
int dos_ext_error = 0;
DosCriticalHandler dos_critical_handler = nullptr;

int dos_extended_error() { return dos_ext_error; }

// Takes a positive DOS code and hands back its negative, so a caller can record and return a
// failure in one statement: plat_fail(2) stores 2 and returns -2.
int plat_fail(int code) {
  dos_ext_error = code;
  return -code;
}

// Several host errors share one DOS code. The result is positive, so callers negate it or pass it
// to plat_fail.
int plat_dos_error(int err) {
  switch (err) {
    case ENOENT: return DOS_E_FILE_NOT_FOUND;
    // clang-format off
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DOS_E_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: return DOS_E_ACCESS_DENIED;
    case EMFILE: case ENFILE: return DOS_E_TOO_MANY_OPEN;
    case EBADF: return DOS_E_INVALID_HANDLE;
    case EXDEV: return DOS_E_NOT_SAME_DEVICE;
    case ENOSPC: case EDQUOT: return DOS_E_DISK_FULL;
    // An existing name gives 5 here, which is what rename and mkdir report. The create-new path
    // needs 80 instead, so open_regular returns that code itself before reaching this table.
    case EEXIST: case ENOTEMPTY: return DOS_E_ACCESS_DENIED;
    // clang-format on
    case EAGAIN: return DOS_E_LOCK;
    case ENOMEM: return DOS_E_NO_MEMORY;
    default: return DOS_E_GENERAL_FAILURE;
  }
}

namespace {

// With 250 slots the handle numbers run from 5 to 254; the slot index is the handle number minus
// this constant.
constexpr int FIRST_HANDLE = 5;  // 0..4 are DOS's standard handles
constexpr int MAX_HANDLES = 250;
// Sharing modes are kept as read locks on four bytes above 4 GiB, beyond
// every range DOS programs lock: opened for reading, opened for writing,
// denies reading, denies writing.
constexpr off_t SHARE_BASE = off_t(1) << 32;
// Each value is an offset from SHARE_BASE. Several opens can hold read locks on the same byte at
// once, so a mark records that at least one open has the property without excluding the others by
// itself.
enum ShareByte { SB_READER = 0, SB_WRITER = 1, SB_DENY_READ = 2, SB_DENY_WRITE = 3, SB_COUNT = 4 };

// Half-open range: the byte at offset + length is not part of it, so neighbouring ranges may
// touch.
struct LockRange {
  uint32_t offset, length;
};

// One slot of the handle table. The default values describe a free slot, and assigning DosHandle{}
// is how a slot is released.
struct DosHandle {
  bool used = false;
  // Stays -1 for the console, which has no host descriptor, so calls must deal with `con` before
  // they use it.
  int fd = -1;
  // The read and write calls enforce this themselves, because open_regular tries for a read-write
  // descriptor whatever access the program asked for.
  unsigned access = 0;  // DOS_ACCESS_*
  bool rw_fd = false;   // descriptor can take write locks
  bool text = false;    // CR before LF
  bool con = false;     // the console device
  bool device = false;
  bool alone = false;  // opened denying all others: no other program has it
  // Ranges locked through this handle. The kernel does not report overlaps within one open
  // description, so dos_lock and dos_unlock consult this list.
  std::vector<LockRange> locks;
};

std::array<DosHandle, MAX_HANDLES> handles;

// Gives nullptr for a number outside the table or a free slot, which callers report as error 6.
// The table never moves, so the pointer stays valid, but closing the handle resets what it points
// at.
DosHandle* handle_of(int h) {
  int i = h - FIRST_HANDLE;
  if (i < 0 || i >= MAX_HANDLES || !handles[i].used) return nullptr;
  return &handles[i];
}

// Asks the critical-error handler about a failed transfer; true = retry.
bool critical_retry(const DosHandle* e, int crit_code) {
  if (!dos_critical_handler) return false;
  int device = e->device ? 0x8000 : dos_get_drive();
  // Only the answer 1 repeats the transfer. Ignore, Abort and Fail look alike to the caller, which
  // then fails the call.
  return dos_critical_handler(crit_code, device) == 1;
}

// Picks the lowest free slot and claims it at once, so a caller that fails afterwards has to
// release it again. Returns -1 when the table is full and leaves the error code to the caller.
int alloc_handle() {
  for (int i = 0; i < MAX_HANDLES; ++i)
    if (!handles[i].used) {
      // Wiped before use so that flags and lock ranges of an earlier file cannot leak into the new
      // one.
      handles[i] = DosHandle{};
      handles[i].used = true;
      return i + FIRST_HANDLE;
    }
  return -1;
}

// Sets or clears a lock owned by the open description, not by the process. Two opens in one
// program therefore conflict just as two programs do. It never waits: a conflict returns false
// with the reason in errno.
bool ofd_lock(int fd, short type, off_t start, off_t len) {
  // The zero initialisation matters: the kernel rejects open-file-description lock commands unless
  // l_pid is 0.
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// True when an open description other than fd's own holds a lock on the range.
bool ofd_held_by_other(int fd, off_t start, off_t len) {
  struct flock fl {};
  // Asks as if for a write lock, since that conflicts with read locks as well as write locks. A
  // read-lock query would not notice the sharing marks. Nothing is actually locked.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = start;
  fl.l_len = len;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  // The kernel sets the type to F_UNLCK when the lock could have been granted; otherwise it
  // describes a conflicting lock.
  return fl.l_type != F_UNLCK;
}

// Takes the sharing marks of an open, then checks the others' marks; false
// (and nothing held) on a conflict.
bool share_acquire(int fd, unsigned mode) {
  // The mask 0x70 leaves out the no-inherit bit. Compatibility mode gives a share value of 0 and
  // so denies nothing.
  unsigned access = mode & 7, share = mode & 0x70;
  bool reads = access != DOS_ACCESS_WRITE, writes = access != DOS_ACCESS_READ;
  bool deny_read = share == DOS_SHARE_DENY_ALL || share == DOS_SHARE_DENY_READ;
  bool deny_write = share == DOS_SHARE_DENY_ALL || share == DOS_SHARE_DENY_WRITE;
  const bool mine[SB_COUNT] = {reads, writes, deny_read, deny_write};
  // All marks go up before any check. If two opens race, each has its marks in place before
  // looking, so at least one sees the other; checking first could let both through.
  for (int b = 0; b < SB_COUNT; ++b)
    if (mine[b] && !ofd_lock(fd, F_RDLCK, SHARE_BASE + b, 1)) return false;
  // What each mark of ours must not meet in the others.
  const int against[SB_COUNT] = {SB_DENY_READ, SB_DENY_WRITE, SB_READER, SB_WRITER};
  // Example: one open reads with deny write (0x20) and marks SB_READER and SB_DENY_WRITE. A second
  // open with 0x42 marks SB_READER and SB_WRITER; its writer mark is checked against
  // SB_DENY_WRITE, finds the first open and fails.
  for (int b = 0; b < SB_COUNT; ++b)
    if (mine[b] && ofd_held_by_other(fd, SHARE_BASE + against[b], 1)) {
      ofd_lock(fd, F_UNLCK, SHARE_BASE, SB_COUNT);
      return false;
    }
  return true;
}

// True when any open (this process or another) holds the file.
bool file_in_use(const std::string& host) {
  // A fresh open description counts as a stranger to every existing handle, so opens of this
  // program are found too. Closing it does not disturb their locks, unlike classic POSIX locks,
  // which a process loses when it closes any descriptor of the file.
  int fd = open(host.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = ofd_held_by_other(fd, SHARE_BASE, SB_COUNT);
  close(fd);
  return held;
}

// Looks at the mode bits alone, not at what the host would permit, so a file without write bits
// stays read-only even for a user who could override them.
bool read_only_mode(const struct stat& st) { return (st.st_mode & 0222) == 0; }

// Opens an existing or new regular file; refuses everything else.
int open_regular(const std::string& host, int extra_flags, bool* rw, bool* created) {
  *created = false;
  // O_NONBLOCK keeps the open from hanging if the name turns into a FIFO after the check below; it
  // is taken off again once the descriptor is known to be a regular file.
  int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = -1;
  // Folders, FIFOs and device nodes are never opened: opening some of them
  // blocks or touches hardware.
  struct stat pre;
  if (stat(host.c_str(), &pre) == 0 && !S_ISREG(pre.st_mode)) return -DOS_E_ACCESS_DENIED;
  if (extra_flags & O_CREAT) {
    // O_EXCL is used even for a plain create, because it shows whether this call made the file. An
    // existing one falls through to the ordinary open, where the caller must check sharing before
    // truncating.
    fd = open(host.c_str(), flags | O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) *created = true;
    else if (errno != EEXIST) return -plat_dos_error(errno);
    else if (extra_flags & O_EXCL) return -DOS_E_FILE_EXISTS;
  }
  if (fd < 0) {
    struct stat st;
    // A symbolic link whose target is missing makes the exclusive create fail with EEXIST although
    // there is no file to open, so it is reported as not found.
    if (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && stat(host.c_str(), &st) != 0)
      return -DOS_E_FILE_NOT_FOUND;
    // Read-write is tried first even for a read-only open, since a write lock needs a writable
    // descriptor. The read-only fallback leaves *rw false. Write-only is never used, because the
    // sharing marks are read locks and need read access.
    fd = open(host.c_str(), flags | O_RDWR);
    *rw = fd >= 0;
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EISDIR))
      fd = open(host.c_str(), flags | O_RDONLY);
    if (fd < 0) return -plat_dos_error(errno);
  } else {
    *rw = true;
  }
  struct stat st;
  // Checked again on the open descriptor, as the name may have been replaced since the first stat.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -DOS_E_ACCESS_DENIED;
  }
  int fl = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// Devices take a handle but no sharing marks, so several handles may write to one device. The
// handle is claimed first and must be given back if the host target cannot be opened.
int open_device(DosDevice dev, unsigned mode, bool text) {
  int h = alloc_handle();
  if (h < 0) return plat_fail(DOS_E_TOO_MANY_OPEN);
  DosHandle* e = handle_of(h);
  e->device = true;
  e->access = mode & 7;
  e->text = text;
  if (dev == DOS_DEV_CON) {
    e->con = true;
    return h;
  }
  std::string target = dos_device_target(dev);
  // Output is appended, so reopening a device keeps what was already sent to its target.
  // O_NONBLOCK makes a FIFO without a reader fail here rather than block the program.
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) {
    e->used = false;
    return plat_fail(plat_dos_error(errno));
  }
  int fl = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  e->fd = fd;
  return h;
}

// The common path of open and create.
int open_file(const char* name, unsigned mode, int create_flags) {
  int code;
  // The test hook may supply a DOS code; 0 selects the usual error of the call. The other calls
  // with such a hook follow the same pattern, except that writes treat 0 as a full disk.
  if (plat_fault_hit(FAULT_OPEN, &code)) return plat_fail(code ? code : int(DOS_E_ACCESS_DENIED));
  DosDevice dev = dos_device_of(name);
  if (dev != DOS_DEV_NONE) return open_device(dev, mode, false);
  DosPath p;
  int r = dos_map_name(name, create_flags ? DOS_NAME_CREATE : DOS_NAME_EXISTING, &p);
  if (r < 0) return r;
  unsigned access = mode & 7;
  if (access > DOS_ACCESS_RW) return plat_fail(DOS_E_INVALID_ACCESS);
  bool rw = false, created = false;
  int fd = open_regular(p.host, create_flags, &rw, &created);
  if (fd < 0) return plat_fail(-fd);
  struct stat st;
  fstat(fd, &st);
  // Creating truncates, so it needs write permission even when the handle itself is only for
  // reading.
  bool wants_write = access != DOS_ACCESS_READ || (create_flags & O_TRUNC);
  // A file just created is exempt from the mode check: the umask may have left it without write
  // bits, but this descriptor can still write to it.
  if (wants_write && (!rw || (!created && read_only_mode(st)))) {
    close(fd);
    return plat_fail(DOS_E_ACCESS_DENIED);
  }
  if (!share_acquire(fd, mode)) {
    close(fd);
    // Set by hand because the two codes differ: the call returns -5 while the extended error says
    // 32. plat_fail would store 5.
    dos_ext_error = DOS_E_SHARING;
    return -DOS_E_ACCESS_DENIED;
  }
  // Truncation comes only after the sharing check passed.
  if ((create_flags & O_TRUNC) && !created && ftruncate(fd, 0) != 0) {
    int e = plat_dos_error(errno);
    close(fd);
    return plat_fail(e);
  }
  int h = alloc_handle();
  if (h < 0) {
    close(fd);
    return plat_fail(DOS_E_TOO_MANY_OPEN);
  }
  DosHandle* e = handle_of(h);
  e->fd = fd;
  e->access = access;
  e->rw_fd = rw;
  e->alone = (mode & 0x70) == DOS_SHARE_DENY_ALL;
  return h;
}

// True when this program holds the file denying all others: it may then
// rename it while it is open (PACK puts its packed table in place without
// letting go of either file), as nobody else can be using it.
bool held_alone_here(const std::string& host) {
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return false;
  for (const DosHandle& e : handles) {
    struct stat open_st;
    if (e.used && e.alone && e.fd >= 0 && fstat(e.fd, &open_st) == 0 && open_st.st_dev == st.st_dev &&
        open_st.st_ino == st.st_ino)
      return true;
  }
  return false;
}

}  // namespace

int dos_open(const char* name, unsigned mode) { return open_file(name, mode, 0); }

int dos_create(const char* name, unsigned mode) { return open_file(name, mode, O_CREAT | O_TRUNC); }

int dos_create_new(const char* name, unsigned mode) {
  // A device name always exists as far as DOS is concerned, so creating it as new is refused
  // before open_file could open the device.
  if (dos_device_of(name) != DOS_DEV_NONE) return plat_fail(DOS_E_FILE_EXISTS);
  return open_file(name, mode, O_CREAT | O_EXCL);
}

int dos_create_unique(const char* dir, char* out, std::size_t out_size) {
  static uint32_t serial = 0;
  // The `| 1` keeps the seed from being 0, which stands for "not seeded yet".
  if (serial == 0) serial = bios_ticks() | 1;
  if (out_size < 13) return plat_fail(DOS_E_INVALID_FUNCTION);
  std::string d = dir ? dir : "";
  for (int tries = 0; tries < 1000; ++tries) {
    char nm[16];
    std::snprintf(nm, sizeof nm, "%08X", unsigned(serial));
    // Steps to the next candidate with wrapping 32-bit arithmetic. From serial 1 the names would
    // be 00000001 and then 41C67EA6. The step comes before the create, so a later call does not
    // start with a name already used.
    serial = serial * 1103515245u + 12345u;
    int h = dos_create_new((d + nm).c_str(), DOS_ACCESS_RW | DOS_SHARE_DENY_NONE);
    if (h >= 0) {
      std::snprintf(out, out_size, "%s", nm);
      return h;
    }
    // Error 5 also moves on to the next name, because open_regular gives it when the name belongs
    // to a folder. Other errors would repeat for every name and end the search.
    if (h != -DOS_E_FILE_EXISTS && h != -DOS_E_ACCESS_DENIED) return h;
  }
  return plat_fail(DOS_E_ACCESS_DENIED);
}

int dos_open_text_stream(const char* name) {
  DosDevice dev = dos_device_of(name);
  if (dev != DOS_DEV_NONE) return open_device(dev, DOS_ACCESS_WRITE, true);
  int h = dos_create(name, DOS_ACCESS_WRITE | DOS_SHARE_DENY_WRITE);
  if (h >= 0) handle_of(h)->text = true;
  return h;
}

int dos_close(int handle) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  int r = 0;
  // An interrupted close is not an error and is not repeated: the host has already released the
  // descriptor, and its number may be in use again. The slot is freed whatever close reports.
  if (e->fd >= 0 && close(e->fd) != 0 && errno != EINTR) r = plat_fail(plat_dos_error(errno));
  *e = DosHandle{};
  return r;
}

// Both handles share one open description, and with it the file pointer and the sharing marks. The
// marks last until both are closed.
int dos_dup(int handle) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  int h = alloc_handle();
  if (h < 0) return plat_fail(DOS_E_TOO_MANY_OPEN);
  DosHandle* n = handle_of(h);
  e = handle_of(handle);
  *n = *e;
  // Ranges stay with the handle that took them, so dos_unlock on the duplicate refuses a range
  // locked through the original.
  n->locks.clear();
  if (e->fd >= 0) {
    n->fd = fcntl(e->fd, F_DUPFD_CLOEXEC, 0);
    if (n->fd < 0) {
      *n = DosHandle{};
      return plat_fail(plat_dos_error(errno));
    }
  }
  return h;
}

// Collects short host reads until the count is met or the file ends, so a result below `count`
// normally means end of file. Devices and the console read as empty.
int64_t dos_read(int handle, void* buf, uint32_t count) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  if (e->access == DOS_ACCESS_WRITE) return plat_fail(DOS_E_ACCESS_DENIED);
  int code;
  if (plat_fault_hit(FAULT_READ, &code)) return plat_fail(code ? code : int(DOS_E_READ_FAULT));
  if (e->con || e->device) return 0;
  uint32_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < count) {
    ssize_t n = read(e->fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes already delivered are reported as a short count; the critical-error handler is asked
      // only when nothing was transferred.
      if (done) break;
      if (errno == EIO && critical_retry(e, 0x0B)) continue;
      return plat_fail(errno == EIO ? DOS_E_READ_FAULT : plat_dos_error(errno));
    }
    if (n == 0) break;
    done += uint32_t(n);
  }
  return done;
}

namespace {

// Writes everything it can; the count written (short on a full disk), or
// -error when nothing could be written.
int64_t write_all(int fd, const char* p, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk ends the loop without an error, even with nothing written, so the caller gets
      // 0 or a short count. After a partial write any other error is treated the same way, so that
      // the bytes written are not lost from the count.
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || done) break;
      return -(errno == EIO ? DOS_E_WRITE_FAULT : plat_dos_error(errno));
    }
    done += std::size_t(n);
  }
  return int64_t(done);
}

// write_all at a position, leaving the file pointer alone.
int64_t write_all_at(int fd, const char* p, std::size_t count, uint32_t position) {
  std::size_t done = 0;
  while (done < count) {
    // The sum is done in off_t, so it does not wrap at 32 bits when the position is close to 4
    // GiB.
    ssize_t n = pwrite(fd, p + done, count - done, off_t(position) + off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || done) break;
      return -(errno == EIO ? DOS_E_WRITE_FAULT : plat_dos_error(errno));
    }
    done += std::size_t(n);
  }
  return int64_t(done);
}

int64_t write_text(DosHandle* e, const char* p, uint32_t count) {
  std::string out;
  // Room for one added CR per eight bytes; text with shorter lines merely makes the string grow.
  out.reserve(count + count / 8 + 1);
  for (uint32_t i = 0; i < count; ++i) {
    if (p[i] == '\n') out += '\r';
    out += p[i];
  }
  if (e->con) {
    for (char c : out) bios_teletype(static_cast<uint8_t>(c));
    return count;
  }
  int64_t n;
  for (;;) {
    n = write_all(e->fd, out.data(), out.size());
    if (e->device && n >= 0 && n < int64_t(out.size())) n = -DOS_E_WRITE_FAULT;  // device not taking data
    if (n >= 0 || !(e->device || n == -DOS_E_WRITE_FAULT) || !critical_retry(e, 0x0A)) break;
  }
  if (n < 0) return plat_fail(int(-n));
  // The result counts the caller's bytes, not the added CRs, and must be below `count` after a
  // short write. With 10 bytes holding 2 LFs, 12 go out; if only 11 arrive, min(11, 9) gives 9
  // rather than a value that looks complete.
  return n == int64_t(out.size()) ? count : std::min<int64_t>(n, count - 1);
}

}  // namespace

int64_t dos_write(int handle, const void* buf, uint32_t count) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  if (e->access == DOS_ACCESS_READ) return plat_fail(DOS_E_ACCESS_DENIED);
  int code;
  if (plat_fault_hit(FAULT_WRITE, &code)) {
    if (code) return plat_fail(code);
    // A request for 512 bytes then writes 256 and returns 256, which callers take as a full disk.
    count /= 2;  // disk full: a short count
  }
  const char* p = static_cast<const char*>(buf);
  if (e->con) {
    for (uint32_t i = 0; i < count; ++i) bios_teletype(static_cast<uint8_t>(p[i]));
    return count;
  }
  // Must be handled before the transfer loop, which would do nothing for 0 bytes. With the pointer
  // at 300, a 1000-byte file is cut to 300 and a 100-byte file grows to 300, the gap reading as
  // zeros.
  if (count == 0) {
    if (e->device) return 0;
    off_t pos = lseek(e->fd, 0, SEEK_CUR);
    if (pos < 0 || ftruncate(e->fd, pos) != 0) return plat_fail(plat_dos_error(errno));
    return 0;
  }
  if (e->text) return write_text(e, p, count);
  int64_t n;
  for (;;) {
    n = write_all(e->fd, p, count);
    // A device has no notion of a full disk, so a short write becomes a write fault and reaches
    // the critical-error handler.
    if (e->device && n >= 0 && n < int64_t(count)) n = -DOS_E_WRITE_FAULT;
    // Plain files ask the handler only about I/O errors, while devices ask about any failure.
    // Other file errors return at once.
    if (n >= 0 || !(e->device || n == -DOS_E_WRITE_FAULT) || !critical_retry(e, 0x0A)) break;
  }
  return n < 0 ? plat_fail(int(-n)) : n;
}

int64_t dos_read_at(int handle, uint32_t position, void* buf, uint32_t count) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  // These cases share the code of dos_seek and dos_read, so for a text file the file pointer does
  // move.
  if (e->con || e->device || e->text) {
    int64_t r = dos_seek(handle, position, DOS_SEEK_SET);
    return r < 0 ? r : dos_read(handle, buf, count);
  }
  if (e->access == DOS_ACCESS_WRITE) return plat_fail(DOS_E_ACCESS_DENIED);
  int code;
  if (plat_fault_hit(FAULT_READ, &code)) return plat_fail(code ? code : int(DOS_E_READ_FAULT));
  uint32_t done = 0;
  char* p = static_cast<char*>(buf);
  while (done < count) {
    ssize_t n = pread(e->fd, p + done, count - done, off_t(position) + off_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (done) break;
      if (errno == EIO && critical_retry(e, 0x0B)) continue;
      return plat_fail(errno == EIO ? DOS_E_READ_FAULT : plat_dos_error(errno));
    }
    if (n == 0) break;
    done += uint32_t(n);
  }
  return done;
}

int64_t dos_write_at(int handle, uint32_t position, const void* buf, uint32_t count) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  // A zero count goes this way too, because it sets the file size to `position` and dos_write does
  // that at the file pointer.
  if (e->con || e->device || e->text || count == 0) {
    int64_t r = dos_seek(handle, position, DOS_SEEK_SET);
    return r < 0 ? r : dos_write(handle, buf, count);
  }
  if (e->access == DOS_ACCESS_READ) return plat_fail(DOS_E_ACCESS_DENIED);
  int code;
  if (plat_fault_hit(FAULT_WRITE, &code)) {
    if (code) return plat_fail(code);
    count /= 2;  // disk full: a short count
  }
  const char* p = static_cast<const char*>(buf);
  int64_t n;
  for (;;) {
    n = write_all_at(e->fd, p, count, position);
    if (n >= 0 || n != -DOS_E_WRITE_FAULT || !critical_retry(e, 0x0A)) break;
  }
  if (n < 0) return plat_fail(int(-n));
  return n;
}

// Computes the target in 64 bits and moves the pointer only after the range check, so a refused
// seek leaves it in place. From the end of a 1000-byte file, offset -128 gives 872; from position
// 10, offset -20 gives -10 and fails with 25. Positions beyond the end are accepted.
int64_t dos_seek(int handle, int64_t offset, int origin) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  if (e->con || e->device) return 0;
  int64_t base;
  if (origin == DOS_SEEK_SET) base = 0;
  else if (origin == DOS_SEEK_CUR) base = lseek(e->fd, 0, SEEK_CUR);
  else if (origin == DOS_SEEK_END) {
    struct stat st;
    base = fstat(e->fd, &st) == 0 ? int64_t(st.st_size) : -1;
  } else {
    return plat_fail(DOS_E_INVALID_FUNCTION);
  }
  if (base < 0) return plat_fail(plat_dos_error(errno));
  int64_t target = base + offset;
  if (target < 0 || target > int64_t(0xFFFFFFFF)) return plat_fail(DOS_E_SEEK);
  if (lseek(e->fd, target, SEEK_SET) < 0) return plat_fail(plat_dos_error(errno));
  return target;
}

// Leaves the file pointer at the new size. The buffer is only a placeholder, as a zero-length
// write does not read it.
int dos_set_size(int handle, uint32_t size) {
  int64_t r = dos_seek(handle, size, DOS_SEEK_SET);
  if (r < 0) return int(r);
  return int(dos_write(handle, "", 0));
}

int dos_commit(int handle) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  int code;
  if (plat_fault_hit(FAULT_COMMIT, &code)) return plat_fail(code ? code : int(DOS_E_WRITE_FAULT));
  if (e->con || e->device) return 0;
  // EINVAL means the descriptor does not support syncing, which counts as success because there is
  // nothing to flush.
  if (fsync(e->fd) != 0 && errno != EINVAL) return plat_fail(plat_dos_error(errno));
  return 0;
}

int64_t dos_file_size(int handle) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  if (e->con || e->device) return 0;
  struct stat st;
  if (fstat(e->fd, &st) != 0) return plat_fail(plat_dos_error(errno));
  return st.st_size;
}

int dos_device_info(int handle) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  // Gives 0x83; bits 0 and 1 name console input and console output.
  if (e->con) return 0x80 | 0x03;  // device, console input and output
  if (e->device) return 0x80;
  return 0;
}

int dos_lock(int handle, uint32_t offset, uint32_t length) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  // A length of 0 is refused because the host takes it as "to the end of the file and beyond",
  // which would also cover the sharing marks above 4 GiB.
  if (e->device || length == 0) return plat_fail(DOS_E_LOCK);
  // Widened so that the end does not wrap: offset 0xFFFFFFFF with length 1 ends at 0x100000000,
  // not at 0.
  uint64_t end = uint64_t(offset) + length;
  // The kernel would silently merge a second lock of the same description, so overlaps within the
  // handle are found here. With [100,110) held, [105,115) fails while [110,120) is accepted.
  for (const LockRange& l : e->locks)
    if (offset < uint64_t(l.offset) + l.length && l.offset < end) return plat_fail(DOS_E_LOCK);
  // A descriptor that cannot write takes a read lock: it still excludes
  // every write lock of the others.
  if (!ofd_lock(e->fd, e->rw_fd ? F_WRLCK : F_RDLCK, off_t(offset), off_t(length)))
    return plat_fail(errno == EAGAIN || errno == EACCES ? DOS_E_LOCK : plat_dos_error(errno));
  e->locks.push_back({offset, length});
  return 0;
}

// Demands the exact range of an earlier dos_lock. The kernel would also release part of a range,
// and the list would then no longer match what is held.
int dos_unlock(int handle, uint32_t offset, uint32_t length) {
  DosHandle* e = handle_of(handle);
  if (!e) return plat_fail(DOS_E_INVALID_HANDLE);
  auto it = std::find_if(e->locks.begin(), e->locks.end(),
                         [&](const LockRange& l) { return l.offset == offset && l.length == length; });
  if (it == e->locks.end()) return plat_fail(DOS_E_LOCK);
  if (!ofd_lock(e->fd, F_UNLCK, off_t(offset), off_t(length))) return plat_fail(plat_dos_error(errno));
  // Removed only after the kernel let go, so a failed unlock can be tried again.
  e->locks.erase(it);
  return 0;
}

namespace {

// Maps an existing regular file for rename and delete; devices, folders and
// special files are refused.
int map_plain_file(const char* name, DosPath* p, struct stat* st) {
  if (dos_device_of(name) != DOS_DEV_NONE) return plat_fail(DOS_E_ACCESS_DENIED);
  int r = dos_map_name(name, DOS_NAME_EXISTING, p);
  if (r < 0) return r;
  // lstat does not follow a final symbolic link, so a link is refused as not regular instead of
  // being mistaken for its target.
  if (lstat(p->host.c_str(), st) != 0) return plat_fail(plat_dos_error(errno));
  if (!S_ISREG(st->st_mode)) return plat_fail(DOS_E_ACCESS_DENIED);
  return 0;
}

}  // namespace

int dos_rename(const char* from, const char* to) {
  int code;
  if (plat_fault_hit(FAULT_RENAME, &code)) return plat_fail(code ? code : int(DOS_E_ACCESS_DENIED));
  DosPath a, b;
  struct stat st;
  int r = map_plain_file(from, &a, &st);
  if (r < 0) return r;
  if (dos_device_of(to) != DOS_DEV_NONE) return plat_fail(DOS_E_ACCESS_DENIED);
  r = dos_map_name(to, DOS_NAME_CREATE, &b);
  if (r < 0) return r;
  // Compared by DOS drive, so a move between two drives is refused even if both lie on one host
  // file system.
  if (a.drive != b.drive) return plat_fail(DOS_E_NOT_SAME_DEVICE);
  struct stat tst;
  if (lstat(b.host.c_str(), &tst) == 0) return plat_fail(DOS_E_ACCESS_DENIED);
  // The probe also sees this program's own handles, so the exception for a file held alone has to
  // be tested separately.
  if (file_in_use(a.host) && !held_alone_here(a.host)) {
    dos_ext_error = DOS_E_SHARING;
    return -DOS_E_ACCESS_DENIED;
  }
  // Never replace: the kernel refuses when the target appeared meanwhile.
  if (renameat2(AT_FDCWD, a.host.c_str(), AT_FDCWD, b.host.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // The kernel or file system does not know the no-replace flag. A hard link keeps the promise,
  // since link fails when the target exists; the old name is removed only after the new one is in
  // place.
  if (errno == EINVAL || errno == ENOSYS) {
    if (link(a.host.c_str(), b.host.c_str()) != 0) return plat_fail(plat_dos_error(errno));
    unlink(a.host.c_str());
    return 0;
  }
  return plat_fail(plat_dos_error(errno));
}

// The host would unlink a read-only or open file without complaint, needing only write permission
// on the folder, so both DOS refusals are made here.
int dos_delete(const char* name) {
  int code;
  if (plat_fault_hit(FAULT_DELETE, &code)) return plat_fail(code ? code : int(DOS_E_ACCESS_DENIED));
  DosPath p;
  struct stat st;
  int r = map_plain_file(name, &p, &st);
  if (r < 0) return r;
  if (read_only_mode(st)) return plat_fail(DOS_E_ACCESS_DENIED);
  if (file_in_use(p.host)) {
    dos_ext_error = DOS_E_SHARING;
    return -DOS_E_ACCESS_DENIED;
  }
  if (unlink(p.host.c_str()) != 0) return plat_fail(plat_dos_error(errno));
  return 0;
}

int dos_get_attr(const char* name) {
  if (dos_device_of(name) != DOS_DEV_NONE) return 0;
  DosPath p;
  int r = dos_map_name(name, DOS_NAME_EXISTING, &p);
  if (r < 0) return r;
  struct stat st;
  if (stat(p.host.c_str(), &st) != 0) return plat_fail(plat_dos_error(errno));
  if (S_ISDIR(st.st_mode)) return DOS_ATTR_DIRECTORY;
  if (!S_ISREG(st.st_mode)) return plat_fail(DOS_E_ACCESS_DENIED);
  // Regular files always show the archive bit: mode 0644 gives 0x20 and mode 0444 gives 0x21.
  return DOS_ATTR_ARCHIVE | (read_only_mode(st) ? unsigned(DOS_ATTR_READ_ONLY) : 0u);
}

// Only the read-only bit has an effect; hidden, system and archive bits are accepted and ignored.
int dos_set_attr(const char* name, unsigned attr) {
  DosPath p;
  struct stat st;
  int r = map_plain_file(name, &p, &st);
  if (r < 0) return r;
  mode_t m = st.st_mode & 07777;
  if (attr & DOS_ATTR_READ_ONLY) {
    // Write permission goes for owner, group and others alike, so 0644 becomes 0444 and
    // read_only_mode then holds.
    m &= ~mode_t(0222);
  } else if (read_only_mode(st)) {
    // The umask can only be read by setting it, so it is put back straight away.
    mode_t mask = umask(0);
    umask(mask);
    m |= S_IWUSR | (mode_t(0022) & ~mask & ((m & 0044) >> 2));
  }
  if (chmod(p.host.c_str(), m) != 0) return plat_fail(plat_dos_error(errno));
  return 0;
}

int dos_mkdir(const char* name) {
  DosPath p;
  int r = dos_map_name(name, DOS_NAME_CREATE, &p);
  if (r < 0) return r;
  if (mkdir(p.host.c_str(), 0777) != 0) return plat_fail(plat_dos_error(errno));
  return 0;
}

int dos_rmdir(const char* name) {
  DosPath p;
  int r = dos_map_name(name, DOS_NAME_EXISTING, &p);
  // A missing folder is a missing path to DOS, so error 2 from the name lookup becomes 3.
  if (r < 0) return r == -DOS_E_FILE_NOT_FOUND ? plat_fail(DOS_E_PATH_NOT_FOUND) : r;
  if (rmdir(p.host.c_str()) != 0) return plat_fail(plat_dos_error(errno));
  return 0;
}

int dos_default_critical(int error, int device) {
  const char* what = error == 0x0A ? "Write fault" : error == 0x0B ? "Read fault" : "General failure";
  char msg[96];
  if (device & 0x8000) std::snprintf(msg, sizeof msg, "\r\n%s error on device\r\n", what);
  else std::snprintf(msg, sizeof msg, "\r\n%s error reading drive %c\r\n", what, 'A' + (device & 0xFF));
  for (const char* c = msg; *c; ++c) bios_teletype(uint8_t(*c));
  for (;;) {
    for (const char* c = "Abort, Retry, Ignore, Fail?"; *c; ++c) bios_teletype(uint8_t(*c));
    uint16_t key = bios_read_key();
    // Without this the loop would ask for ever once the input has run out.
    if (key == 0) return 3;  // no more input: Fail
    // The order gives the answer codes: i, r, a, f stand at 0 to 3 and the capitals at 4 to 7, so
    // the remainder by 4 folds the case. 'R' at 5 gives 1, Retry.
    static constexpr char answers[] = "irafIRAF";
    const char* hit = std::strchr(answers, key & 0xFF);
    bios_teletype(uint8_t(key & 0xFF));
    bios_teletype('\r');
    bios_teletype('\n');
    // The low byte is tested as well because strchr finds the terminating NUL when asked for 0,
    // which would pass for an answer.
    if ((key & 0xFF) && hit) return int((hit - answers) % 4);
  }
}

// --- Directory search --------------------------------------------------------

namespace {

// Everything the find area needs is kept here, so later steps of a search do not touch the disk.
struct FindEntry {
  std::string name;  // CP866, 8.3, upper case
  uint8_t attr;
  uint16_t time, date;
  uint32_t size;
};

// A whole search result taken at the first call. Files created or deleted afterwards do not change
// what dos_find_next returns.
struct FindSearch {
  bool used = false;
  uint32_t serial = 0;
  std::vector<FindEntry> entries;
  // Index of the entry the next dos_find_next returns.
  std::size_t next = 0;
};

constexpr int FIND_SLOTS = 16;
std::array<FindSearch, FIND_SLOTS> finds;
// Counts searches and is never reset, so it orders them by age and tells apart successive users of
// one slot.
uint32_t find_serial = 0;
// Marks an area filled by dos_find_first, so that other bytes are not read as a slot number.
constexpr uint8_t FIND_MAGIC[4] = {'V', 'F', 'N', 'D'};

// 11-character FCB form of a pattern or name ("*" fills with '?').
std::string fcb_form(std::string_view s) {
  std::string out(11, ' ');
  std::size_t dot = s.find('.');
  std::string_view base = s.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
  auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0, k = 0; i < part.size() && k < width; ++i) {
      if (part[i] == '*') {
        while (k < width) out[at + k++] = '?';
        break;
      }
      out[at + k++] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

// Expects a CP866 name, where one byte is one character. At most one dot is allowed, with 1 to 8
// characters before it and up to 3 after.
bool fits_83(std::string_view n) {
  std::size_t dot = n.find('.');
  if (dot == std::string_view::npos) return !n.empty() && n.size() <= 8;
  std::string_view ext = n.substr(dot + 1);
  return dot >= 1 && dot <= 8 && ext.size() <= 3 && ext.find('.') == std::string_view::npos;
}

// Leaves bytes 0-20 alone, as they hold the key that dos_find_next needs to continue.
void put_entry(uint8_t* area, const FindEntry& e) {
  area[DOS_FIND_ATTR] = e.attr;
  area[DOS_FIND_TIME] = uint8_t(e.time), area[DOS_FIND_TIME + 1] = uint8_t(e.time >> 8);
  area[DOS_FIND_DATE] = uint8_t(e.date), area[DOS_FIND_DATE + 1] = uint8_t(e.date >> 8);
  for (int i = 0; i < 4; ++i) area[DOS_FIND_SIZE + i] = uint8_t(e.size >> (8 * i));
  // Clearing all 13 name bytes and copying at most 12 guarantees the final NUL and removes the
  // rest of a longer earlier name.
  std::memset(area + DOS_FIND_NAME, 0, DOS_FIND_AREA_SIZE - DOS_FIND_NAME);
  std::memcpy(area + DOS_FIND_NAME, e.name.data(), std::min<std::size_t>(e.name.size(), 12));
}

// Reads the key back from the area: marker in bytes 0-3, slot in byte 4, serial in bytes 5-8 with
// the low byte first. The serial must match too, as the slot may since have passed to a newer
// search.
FindSearch* search_of(const uint8_t* area, int* slot) {
  if (std::memcmp(area, FIND_MAGIC, 4) != 0) return nullptr;
  int s = area[4];
  uint32_t serial =
      uint32_t(area[5]) | uint32_t(area[6]) << 8 | uint32_t(area[7]) << 16 | uint32_t(area[8]) << 24;
  if (s >= FIND_SLOTS || !finds[s].used || finds[s].serial != serial) return nullptr;
  *slot = s;
  return &finds[s];
}

int take_slot() {
  // A free slot, else the oldest search (DOS never told when a search ends).
  int best = 0;
  for (int i = 0; i < FIND_SLOTS; ++i) {
    if (!finds[i].used) return i;
    if (finds[i].serial < finds[best].serial) best = i;
  }
  return best;
}

// The find entry of one host object; false when attribute mask 0 (or the
// size) keeps it out.
bool make_entry(const std::string& full, const std::string& name, unsigned mask, FindEntry* out) {
  struct stat st;
  if (stat(full.c_str(), &st) != 0) return false;
  uint8_t attr;
  if (S_ISREG(st.st_mode)) {
    // The size field has 32 bits, so a larger file could only be shown with a wrong size.
    if (uint64_t(st.st_size) > 0xFFFFFFFFu) return false;
    attr = uint8_t(DOS_ATTR_ARCHIVE | ((st.st_mode & 0222) ? 0u : unsigned(DOS_ATTR_READ_ONLY)));
  } else if (S_ISDIR(st.st_mode) && (mask & DOS_ATTR_DIRECTORY)) {
    attr = DOS_ATTR_DIRECTORY;
  } else {
    return false;
  }
  struct tm t;
  time_t mt = st.st_mtime;
  localtime_r(&mt, &t);
  DosDate dd{uint16_t(t.tm_year + 1900), uint8_t(t.tm_mon + 1), uint8_t(t.tm_mday), 0};
  DosTime tt{uint8_t(t.tm_hour), uint8_t(t.tm_min), uint8_t(t.tm_sec), 0};
  *out = {name, attr, dos_pack_time(tt), dos_pack_date(dd), uint32_t(st.st_size)};
  return true;
}

bool list_dir(const std::string& host, const std::string& pattern, unsigned mask,
              std::vector<FindEntry>* out) {
  DIR* d = opendir(host.c_str());
  if (!d) return false;
  std::string cp;
  while (dirent* de = readdir(d)) {
    std::string_view n = de->d_name;
    if (n.empty() || n[0] == '.') continue;  // "." "..", and hidden files
    // Converted before measuring, because a Cyrillic letter takes two bytes in UTF-8 but one in
    // CP866.
    if (!dos_name_from_utf8(n, &cp) || !fits_83(cp)) continue;
    for (char& c : cp) c = char(dos_upper(static_cast<unsigned char>(c)));
    if (!dos_wild_match(pattern.c_str(), cp.c_str())) continue;
    // For the root the prefix is left empty, so the path becomes "/name" and not "//name".
    std::string full = host == "/" ? std::string() : host;
    full += '/';
    full += n;
    FindEntry e;
    if (make_entry(full, cp, mask, &e)) out->push_back(e);
  }
  closedir(d);
  // The host lists names in no useful order. Sorting gives a stable listing and brings equal names
  // together, which std::unique needs.
  std::sort(out->begin(), out->end(), [](const FindEntry& a, const FindEntry& b) { return a.name < b.name; });
  // Two host names that fold alike show once.
  out->erase(std::unique(out->begin(), out->end(),
                         [](const FindEntry& a, const FindEntry& b) { return a.name == b.name; }),
             out->end());
  return true;
}

}  // namespace

bool dos_wild_match(const char* pattern, const char* name) {
  std::string p = fcb_form(pattern), n = fcb_form(name);
  for (int i = 0; i < 11; ++i) {
    if (p[i] == '?') continue;
    if (dos_upper(static_cast<unsigned char>(p[i])) != dos_upper(static_cast<unsigned char>(n[i])))
      return false;
  }
  return true;
}

int dos_find_first(const char* pattern, unsigned attr_mask, uint8_t* area) {
  std::string s = pattern;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  // "C:\DATA\*.DBF" splits into "C:\DATA\" and "*.DBF". "C:*.DBF" has no backslash and splits
  // after the colon.
  std::size_t cut = s.find_last_of("\\/");
  std::string dir, pat;
  if (cut != std::string::npos) {
    dir = s.substr(0, cut + 1);
    pat = s.substr(cut + 1);
  } else if (s.size() >= 2 && s[1] == ':') {
    dir = s.substr(0, 2);
    pat = s.substr(2);
  } else {
    pat = s;
  }
  if (pat.empty() || dos_device_of(pat.c_str()) != DOS_DEV_NONE) return plat_fail(DOS_E_NO_MORE_FILES);
  // A bare pattern searches the current folder, and "C:" becomes "C:.", the current folder of that
  // drive.
  if (dir.empty()) dir.assign(1, '.');
  else if (dir.size() == 2 && dir[1] == ':') dir += ".";
  DosPath p;
  // Done even when the pattern is a single name, so that a missing folder gives 3 and not 18.
  int r = dos_map_name(dir.c_str(), DOS_NAME_EXISTING, &p);
  if (r < 0) return plat_fail(DOS_E_PATH_NOT_FOUND);
  std::vector<FindEntry> entries;
  if (pat.find_first_of("*?") == std::string::npos) {
    // One name: found as an open would find it (case folded, 8.3 cut), and
    // shown in its DOS form.
    DosPath f;
    if (pat[0] == '.' || dos_map_name(s.c_str(), DOS_NAME_EXISTING, &f) < 0)
      return plat_fail(DOS_E_NO_MORE_FILES);
    std::string shown = dos_cut_83(pat);
    for (char& c : shown) c = char(dos_upper(static_cast<unsigned char>(c)));
    FindEntry e;
    if (!make_entry(f.host, shown, attr_mask, &e)) return plat_fail(DOS_E_NO_MORE_FILES);
    entries.push_back(e);
  } else if (!list_dir(p.host, pat, attr_mask, &entries)) {
    return plat_fail(DOS_E_PATH_NOT_FOUND);
  }
  if (entries.empty()) return plat_fail(DOS_E_NO_MORE_FILES);
  // Taken only once there is something to return, so a search without matches never pushes out an
  // older one.
  int slot = take_slot();
  FindSearch& f = finds[slot];
  f.used = true;
  f.serial = ++find_serial;
  f.entries = std::move(entries);
  // Entry 0 is delivered by this call.
  f.next = 1;
  std::memset(area, 0, DOS_FIND_AREA_SIZE);
  std::memcpy(area, FIND_MAGIC, 4);
  area[4] = uint8_t(slot);
  for (int i = 0; i < 4; ++i) area[5 + i] = uint8_t(f.serial >> (8 * i));
  put_entry(area, f.entries[0]);
  // A search with a single match is over already. Freeing the slot now makes the next
  // dos_find_next answer 18, as its key no longer fits a slot in use.
  if (f.entries.size() == 1) f.used = false;
  return 0;
}

// An area that is foreign, finished or pushed out by newer searches gives 18, the same answer as
// the normal end of a listing.
int dos_find_next(uint8_t* area) {
  int slot;
  FindSearch* f = search_of(area, &slot);
  if (!f || f->next >= f->entries.size()) {
    if (f) f->used = false;
    return plat_fail(DOS_E_NO_MORE_FILES);
  }
  put_entry(area, f->entries[f->next++]);
  // Released with the last entry, since programs need not call again to learn that the search has
  // ended.
  if (f->next >= f->entries.size()) f->used = false;
  return 0;
}

// Goes through dos_close so that descriptors and their locks are released. The error code is
// cleared last because a failing close would set it. find_serial keeps counting, so find areas
// from before the reset stay invalid.
void dos_files_reset() {
  for (int i = 0; i < MAX_HANDLES; ++i)
    if (handles[i].used) dos_close(i + FIRST_HANDLE);
  for (FindSearch& f : finds) f = FindSearch{};
  dos_ext_error = 0;
}
