// Sorting records by a key of bytes in memory, or through runs in scratch
// files merged pass by pass when they do not fit.
#include "engine/record_sort.h"

#include <algorithm>
#include <cstring>

#include "base/error_raise.h"
#include "base/guards.h"
#include "platform/dos.h"
#include "services/file_table.h"

// Sorts fixed-length entries held back to back in one arena, with small slots that carry each
// entry's offset and are sorted in its place. A caller runs sorter_begin, then sorter_add for each
// record, filling in the key and record it points to, then sorter_finish once and sorter_next
// until it gives nullptr. While the entries fit in memory no scratch file is opened, and an empty
// run list is what marks that case. Otherwise spill writes sorted runs, merge passes swap the two
// files' roles through `from`, and sorter_next draws straight from the last merge.
size_t sort_memory = SORT_MEMORY_DEFAULT;

namespace {

constexpr uint32_t WRITE_BUFFER = 1u << 20;
constexpr uint32_t READER_BUFFER_MIN = 16384;
constexpr size_t FAN_IN_MAX = 256;

// Most significant byte first, so comparing two prefixes as integers gives the same order as
// memcmp. With a 1-byte key the 5 ordering bytes are followed by three zero bytes.
uint64_t prefix_of(const uint8_t* entry, uint32_t length) {
  uint64_t p = 0;
  for (uint32_t i = 0; i < 8; ++i) p = p << 8 | (i < length ? entry[i] : 0);
  return p;
}

// Key and sequence: what orders two entries.
uint32_t order_length(const RecordSorter& s) { return s.key_length + SORT_SEQUENCE_BYTES; }

bool entry_less(const RecordSorter& s, const uint8_t* a, const uint8_t* b) {
  return std::memcmp(a, b, order_length(s)) < 0;
}

// The keys are written after sorter_add handed out their room.
// Room for more entries: what is expected at first, then twice as much,
// never beyond the memory setting.
void grow(RecordSorter& s) {
  size_t want = std::max({s.capacity * 2, s.used + s.entry_length, s.expected * s.entry_length});
  // The cap still leaves room for the new entry, because sorter_add spills first when it would
  // pass the memory setting. With memory 1000, entries of 100 and 3 expected, capacity goes 300,
  // 600, 1000.
  size_t capacity = std::min(s.memory, want);
  std::unique_ptr<uint8_t[]> arena(new uint8_t[capacity]);
  if (s.used) std::memcpy(arena.get(), s.arena.get(), s.used);
  s.arena = std::move(arena);
  s.capacity = capacity;
  s.slots.reserve(capacity / s.entry_length);
}

void sort_slots(RecordSorter& s) {
  // Prefixes are computed only now, since the caller fills in the key after sorter_add has
  // returned.
  for (SortSlot& slot : s.slots) slot.prefix = prefix_of(s.arena.get() + slot.offset, order_length(s));
  const uint8_t* base = s.arena.get();
  // Ordering bytes the prefix does not cover: a 10-byte key plus the sequence is 14, leaving 6 to
  // compare when prefixes tie.
  const uint32_t rest = order_length(s) > 8 ? order_length(s) - 8 : 0;
  std::sort(s.slots.begin(), s.slots.end(), [base, rest](const SortSlot& a, const SortSlot& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return rest && std::memcmp(base + a.offset + 8, base + b.offset + 8, rest) < 0;
  });
}

int scratch_file(RecordSorter& s, int n) {
  if (s.files[n] >= 0) return s.files[n];
  char name[FILE_NAME_SIZE];
  new_file_scratch(*s.names, n, name);
  s.files[n] = file_open(name, FILE_CREATE | FILE_EXCLUSIVE | FILE_QUIET);
  if (s.files[n] < 0) err_raise(ERR_TEMP_FILE);
  return s.files[n];
}

// Sequential writes of whole entries into a scratch file.
struct RunWriter {
  int file;
  uint64_t position;
  std::vector<uint8_t> buffer;
  void put(const uint8_t* entry, uint32_t length) {
    // Flushing comes before the insert, so an entry is never split between two writes.
    if (buffer.size() + length > WRITE_BUFFER) flush();
    buffer.insert(buffer.end(), entry, entry + length);
  }
  void flush() {
    if (buffer.empty()) return;
    file_write_direct(file, buffer.data(), uint32_t(buffer.size()));
    position += buffer.size();
    buffer.clear();
  }
};

RunWriter writer_at(int file, uint64_t position) {
  file_seek_direct(file, int64_t(position), DOS_SEEK_SET);
  RunWriter w{file, position, {}};
  w.buffer.reserve(WRITE_BUFFER);
  return w;
}

// The entries in memory, sorted, as the next run of files[from].
void spill(RecordSorter& s) {
  if (s.slots.empty()) return;
  sort_slots(s);
  int file = scratch_file(s, s.from);
  // A run starts right behind the one before: after a run at 0 with 3 entries of 100 bytes, the
  // next starts at 300.
  uint64_t start = s.runs.empty() ? 0 : s.runs.back().offset + uint64_t(s.runs.back().count) * s.entry_length;
  RunWriter w = writer_at(file, start);
  for (const SortSlot& slot : s.slots) w.put(s.arena.get() + slot.offset, s.entry_length);
  w.flush();
  s.runs.push_back(SortRun{start, uint32_t(s.slots.size())});
  // The arena keeps its capacity, so the next load fills it again from the start without
  // allocating.
  s.slots.clear();
  s.used = 0;
}

uint32_t reader_capacity(const RecordSorter& s, size_t fan_in) {
  size_t bytes = std::max<size_t>(s.memory / (fan_in + 1), READER_BUFFER_MIN);
  // Whole entries only, so none straddles two refills. With 16 MiB, 256 readers and 100-byte
  // entries, 65281 bytes round down to 652 entries.
  uint32_t entries = uint32_t(std::max<size_t>(bytes / s.entry_length, 2));
  return entries * s.entry_length;
}

size_t fan_in(const RecordSorter& s) {
  size_t n = s.memory / std::max<size_t>(READER_BUFFER_MIN, size_t(2) * s.entry_length);
  // At least 2, or a merge pass would not reduce the number of runs.
  return std::clamp<size_t>(n, 2, FAN_IN_MAX);
}

void refill(const RecordSorter& s, SortReader& r) {
  uint32_t capacity = uint32_t(r.buffer.size());
  uint32_t bytes = uint32_t(std::min<uint64_t>(capacity, uint64_t(r.left) * s.entry_length));
  int file = s.files[s.from];
  // All readers share one file, so each refill must seek to its own place first.
  file_seek_direct(file, int64_t(r.next), DOS_SEEK_SET);
  if (file_read_direct(file, r.buffer.data(), bytes) != bytes) err_raise(ERR_FILE_READ);
  r.next += bytes;
  r.left -= bytes / s.entry_length;
  r.at = 0;
  r.held = bytes;
}

const uint8_t* head(const RecordSorter& s, int reader) {
  const SortReader& r = s.readers[size_t(reader)];
  return r.buffer.data() + r.at;
}

void heap_push(RecordSorter& s, int reader) {
  s.heap.push_back(reader);
  // The standard heap keeps the largest on top; the swapped arguments put the smallest entry
  // there. heap_pop must use the same order.
  std::push_heap(s.heap.begin(), s.heap.end(),
                 [&s](int a, int b) { return entry_less(s, head(s, b), head(s, a)); });
}

int heap_pop(RecordSorter& s) {
  std::pop_heap(s.heap.begin(), s.heap.end(),
                [&s](int a, int b) { return entry_less(s, head(s, b), head(s, a)); });
  int top = s.heap.back();
  s.heap.pop_back();
  return top;
}

// Readers over runs [first, last) of files[from], each with its first
// entries buffered.
void open_readers(RecordSorter& s, size_t first, size_t last) {
  uint32_t capacity = reader_capacity(s, last - first);
  s.readers.clear();
  s.heap.clear();
  s.pending = -1;
  for (size_t i = first; i < last; ++i) {
    SortReader r;
    r.next = s.runs[i].offset;
    r.left = s.runs[i].count;
    r.buffer.resize(capacity);
    s.readers.push_back(std::move(r));
  }
  for (size_t i = 0; i < s.readers.size(); ++i) {
    if (s.readers[i].left == 0) continue;
    refill(s, s.readers[i]);
    heap_push(s, int(i));
  }
}

// The entry on top of the merge, or nullptr when every reader is done. The
// reader of the entry handed out before moves on first.
const uint8_t* merge_next(RecordSorter& s) {
  // The advance waits until this call because the entry handed out lies in the reader's buffer,
  // which a refill overwrites. A reader with nothing left is not pushed back.
  if (s.pending >= 0) {
    SortReader& r = s.readers[size_t(s.pending)];
    r.at += s.entry_length;
    if (r.at >= r.held && r.left > 0) refill(s, r);
    if (r.at < r.held) heap_push(s, s.pending);
    s.pending = -1;
  }
  if (s.heap.empty()) return nullptr;
  s.pending = heap_pop(s);
  return head(s, s.pending);
}

// Merges the runs of files[from] in groups of `fan_in` into runs of the
// other scratch file, which then holds them.
void merge_pass(RecordSorter& s, size_t group) {
  int to = 1 - s.from;
  int file = scratch_file(s, to);
  RunWriter w = writer_at(file, 0);
  std::vector<SortRun> merged;
  for (size_t first = 0; first < s.runs.size(); first += group) {
    size_t last = std::min(s.runs.size(), first + group);
    // Bytes still in the write buffer count too, as the run before may not be flushed yet.
    SortRun run{w.position + w.buffer.size(), 0};
    open_readers(s, first, last);
    while (const uint8_t* e = merge_next(s)) {
      w.put(e, s.entry_length);
      ++run.count;
    }
    merged.push_back(run);
  }
  w.flush();
  s.readers.clear();
  s.runs = std::move(merged);
  // Switched only after the last group, since refill reads from files[from].
  s.from = to;
}

}  // namespace

RecordSorter::~RecordSorter() {
  for (int& f : files) {
    if (f < 0) continue;
    int index = f;
    f = -1;
    // Errors are dropped because an exception leaving a destructor would end the program.
    run_dropping_errors([index] { file_close(index); });
  }
}

// Runs, sequence and used bytes are not reset here, so each sort needs a fresh RecordSorter.
void sorter_begin(RecordSorter& s, NewFile& names, uint32_t key_length, uint32_t record_length,
                  size_t expected) {
  s.expected = expected;
  s.names = &names;
  s.key_length = key_length;
  s.record_length = record_length;
  s.entry_length = key_length + SORT_SEQUENCE_BYTES + record_length;
  // At least two entries make a run, whatever the setting.
  s.memory = std::max<size_t>(sort_memory, size_t(2) * s.entry_length);
}

uint8_t* sorter_add(RecordSorter& s) {
  if (s.used + s.entry_length > s.memory) spill(s);
  if (s.capacity < s.used + s.entry_length) grow(s);
  uint8_t* e = s.arena.get() + s.used;
  uint32_t n = s.sequence++;
  uint8_t* seq = e + s.key_length;
  // Stored high byte first so that memcmp over key and sequence puts earlier entries first: 255 is
  // 00 00 00 FF, 256 is 00 00 01 00.
  seq[0] = uint8_t(n >> 24);
  seq[1] = uint8_t(n >> 16);
  seq[2] = uint8_t(n >> 8);
  seq[3] = uint8_t(n);
  s.slots.push_back(SortSlot{0, uint32_t(s.used)});
  s.used += s.entry_length;
  return e;
}

void sorter_finish(RecordSorter& s) {
  if (s.runs.empty()) {
    sort_slots(s);
    s.taken = 0;
    return;
  }
  spill(s);
  // The arena is released before merging, so that its memory can go to the reader buffers.
  s.arena.reset();
  s.capacity = 0;
  s.slots = std::vector<SortSlot>();
  // With a group of 256, 600 runs become 3 in one pass, and the final merge takes those.
  size_t group = fan_in(s);
  while (s.runs.size() > group) merge_pass(s, group);
  open_readers(s, 0, s.runs.size());
}

const uint8_t* sorter_next(RecordSorter& s) {
  if (s.runs.empty()) {
    if (s.taken >= s.slots.size()) return nullptr;
    return s.arena.get() + s.slots[s.taken++].offset + s.key_length + SORT_SEQUENCE_BYTES;
  }
  const uint8_t* e = merge_next(s);
  return e ? e + s.key_length + SORT_SEQUENCE_BYTES : nullptr;
}
