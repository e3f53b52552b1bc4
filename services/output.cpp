// Output channels (console, printer, alternate file), printer ports and
// streams with the readiness retry and network redirection, line input,
// the Yes/No question and the TALK counter.
#include "services/output.h"

#include <cstring>

#include "base/error_raise.h"
#include "base/set_words.h"
#include "services/printer_ready.h"
#include "platform/bios.h"
#include "platform/cp866.h"
#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/backend.h"
#include "services/block_cache.h"
#include "services/console.h"
#include "services/file_table.h"
#include "services/text_format.h"

// Sends text to the console, the printer and the alternate file, each only while its SET switch is
// on, and reads lines and TALK interruptions from the keyboard. The channel state is shared in
// out_channels, so its handles, buffer and columns must change together. Printer bytes pass from
// out_printer_char, which keeps row, column and margin, to out_printer_put, which fills the stream
// buffer or drives a BIOS port. A failure there switches printing off, and callers find that out
// by asking printer_in_use() again. out_printer_reopen chooses the port, but a stream is opened
// only by the first character printed.
static OutputChannels out_initial() {
  OutputChannels c{};
  c.alt_file = -1;
  c.stream = -1;
  c.printer_port = PORT_PARALLEL | 0;  // "PRN:"
  c.retry_count = 6000;
  return c;
}

OutputChannels out_channels = out_initial();
PrintCaptureRequest out_capture_request{};
TalkCounter out_talk{};
char out_previous_line[OUT_LINE_SIZE] = "";

static bool out_exit_registered = false;
static void out_printer_close();

void out_reset() {
  // Must come first: the next line overwrites the stream handle and the count of buffered bytes,
  // which would then be neither written nor closed.
  out_printer_close();
  out_channels = out_initial();
  out_capture_request = PrintCaptureRequest{};
  out_talk = TalkCounter{};
  out_previous_line[0] = 0;
}

static bool printer_in_use() { return set_printer || set_device == SET_DEVICE_PRINTER; }

static bool alternate_open() { return set_alternate && out_channels.alt_file >= 0; }
static void out_alt_text(const char* text);

// ---------------------------------------------------------------- channels

void out_char(int ch) {
  // Only the console gets a blank for a zero byte; the printer and the alternate file receive the
  // zero itself.
  if (set_console) con_write_char(ch == 0 ? ' ' : uint8_t(ch));
  if (set_printer) out_printer_char(ch);
  if (alternate_open()) out_alt_char(ch);
}

void out_text(const char* text) {
  if (set_printer) out_printer_text(text);
  if (set_console) con_write_text(text);
  if (alternate_open()) out_alt_text(text);
}

void out_message(const char* text) { out_text(text); }

void out_line_feed() { out_text("\r\n"); }

void out_echo_char(int ch) {
  if (set_printer) out_printer_char(ch);
  if (alternate_open()) out_alt_char(ch);
}

void out_echo_text(const char* text) {
  for (const char* p = text; *p; ++p) out_echo_char(uint8_t(*p));
}

void out_device_char(int ch) {
  if (set_device == SET_DEVICE_PRINTER) out_printer_char(ch);
  else con_write_char(uint8_t(ch));
}

void out_device_text(const char* text) {
  if (set_device == SET_DEVICE_PRINTER) {
    out_printer_text(text);
    // Whole texts reach the stream at once. out_device_char leaves its byte in the buffer until a
    // later flush, a full buffer or the close.
    out_printer_flush();
  } else {
    con_write_text(text);
  }
}

void out_echo_erase() {
  if (set_console) con_write_text("\b \b");
  // The printer and the file already hold the character and cannot take it back, so '_' marks each
  // erasure there.
  if (set_printer) out_printer_char('_');
  if (alternate_open()) out_alt_char('_');
}

static void out_alt_byte(uint8_t byte) {
  file_write_at(out_channels.alt_file, out_channels.alt_position, &byte, 1);
  ++out_channels.alt_position;
}

void out_alt_char(int ch) {
  if (ch == '\n') out_alt_byte('\r');
  out_alt_byte(uint8_t(ch));
  if (ch == '\r' || ch == '\n') out_channels.alt_column = 0;
  else ++out_channels.alt_column;
}

// The text written in runs between line feeds, each line feed after a CR.
static void out_alt_text(const char* text) {
  for (const char* p = text; *p;) {
    const char* end = p;
    while (*end && *end != '\n') ++end;
    if (end > p) {
      auto n = uint32_t(end - p);
      file_write_at(out_channels.alt_file, out_channels.alt_position, p, n);
      out_channels.alt_position += n;
      // Finds the place after the last CR in the run, since only what follows it counts towards
      // the column. "ab\rcd" leaves column 2; without a CR the whole run is added to the old
      // column.
      const char* after_cr = end;
      while (after_cr > p && after_cr[-1] != '\r') --after_cr;
      if (after_cr > p) out_channels.alt_column = 0;
      out_channels.alt_column = uint16_t(out_channels.alt_column + (end - after_cr));
    }
    if (*end != '\n') break;
    out_alt_char('\n');
    p = end + 1;
  }
}

void out_alt_close() {
  if (out_channels.alt_file < 0) return;
  int index = out_channels.alt_file;
  // The channel is marked closed before the last write, so output produced from here on no longer
  // goes to this file index.
  out_channels.alt_file = -1;
  set_alternate = false;
  // The Ctrl-Z end mark goes after the last byte written. The cache is released before the file is
  // closed, while the index still belongs to this file.
  uint8_t eof = 26;
  file_write_at(index, out_channels.alt_position, &eof, 1);
  cache_release(index);
  file_close(index);
}

// ---------------------------------------------------------------- printer

// Switches printing off after a failure: PRINTER off, output back to the screen.
static void out_printer_failed() {
  set_printer = false;
  set_device = SET_DEVICE_SCREEN;
}

[[noreturn]] static void out_printer_fail_406() {
  out_printer_failed();
  err_raise(ERR_PRINTER_NOT_READY);
}

void out_printer_flush() {
  OutputChannels& c = out_channels;
  if (c.stream < 0 || c.stream_used == 0) return;
  uint16_t used = c.stream_used;
  // Emptied before the write because the failure path does not return: the bytes of a failed write
  // are dropped and not sent again by the next flush or close.
  c.stream_used = 0;
  int64_t n = dos_write(c.stream, c.stream_buffer.data(), used);
  if (n != used) out_printer_fail_406();
}

// Closes without raising, whatever the write returns, so it can serve exit, reset and reopen
// alike. The state is cleared first, which makes a second call do nothing.
static void out_printer_close() {
  OutputChannels& c = out_channels;
  if (c.stream < 0) return;
  int handle = c.stream;
  uint16_t used = c.stream_used;
  c.stream = -1;
  c.stream_used = 0;
  if (used) dos_write(handle, c.stream_buffer.data(), used);
  dos_close(handle);
}

// Exit processing never raises: what is buffered is written, failures ignored.
static void out_printer_at_exit() { out_printer_close(); }

// The stream name: the SET PRINTER TO text, or during a redirection "PRN"
// (capture) or the local device; one trailing ':' dropped.
static void out_stream_name(char* out) {
  const char* src = set_printer_to;
  if (out_channels.redirected) src = out_channels.net_type == 1 ? "PRN" : out_channels.local_device;
  std::size_t n = std::strlen(src);
  // Callers pass 130 bytes, so 129 characters and the terminator are the most that fit.
  if (n >= 129) n = 129;
  std::memcpy(out, src, n);
  out[n] = 0;
  if (n && out[n - 1] == ':') out[n - 1] = 0;
}

// True when `name` (a file, not a device) is a file the program holds open:
// opening the stream would truncate it.
static bool out_name_is_open_file(const char* name) {
  if (dos_device_of(name) != DOS_DEV_NONE) return false;
  DosPath target;
  if (dos_map_name(name, DOS_NAME_CREATE, &target) < 0) return false;
  char open_name[FILE_NAME_SIZE];
  for (int i = 0; i < file_count; ++i) {
    if (!file_table[i].in_use) continue;
    file_name(i, open_name);
    DosPath held;
    // Compares the mapped host paths and not the names as typed, so two spellings of one file
    // still match.
    if (open_name[0] && dos_map_name(open_name, DOS_NAME_EXISTING, &held) >= 0 && held.host == target.host)
      return true;
  }
  return false;
}

void out_printer_open() {
  char name[130];
  out_stream_name(name);
  if (out_name_is_open_file(name)) {
    out_printer_failed();
    err_raise(ERR_FILE_ALREADY_OPEN);
  }
  int handle = dos_open_text_stream(name);
  if (handle < 0) out_printer_fail_406();
  out_channels.stream = handle;
  out_channels.stream_used = 0;
  // Registered once for the whole run. out_reset leaves this flag alone, so closing and reopening
  // streams does not add further exit handlers.
  if (!out_exit_registered) {
    out_exit_registered = true;
    plat_on_exit(out_printer_at_exit);
  }
}

// The printer could not take a byte: ask whether to retry. True to retry.
static bool out_printer_retry_prompt() {
  bool saved_printer = set_printer;
  int saved_device = set_device;
  // Printing goes off before the question is asked; otherwise out_text would send the question to
  // the printer that has just failed and end up here again. The saved switches return only on a
  // yes, so after a no printing stays off.
  out_printer_failed();
  if (err_hooks.on_error_set && err_hooks.on_error_set()) err_raise(ERR_PRINTER_NOT_READY);
  out_text("\nНе готов. Повторить печать(Y/N) "_cp);
  if (!out_ask_yes_no()) return false;
  set_printer = saved_printer;
  set_device = saved_device;
  return true;
}

static bool out_port_ready() {
  // Polls at most retry_count times, 6000 at the start, and stops at the first ready answer. With
  // a count of 0 the port is never found ready.
  for (uint32_t i = 0; i < out_channels.retry_count; ++i)
    if (!printer_not_ready()) return true;
  return false;
}

// Sends one byte to the BIOS port; false when the port timed out.
static bool out_port_send(uint8_t byte) {
  int port = out_channels.printer_port & 0xFF;
  if ((out_channels.printer_port & 0xFF00) == PORT_PARALLEL) return bios_lpt_write(port, byte) != 0x01;
  return (bios_com_write(port, byte) & 0x8000) == 0;
}

// Returns nothing even when the byte was not sent. After a refused retry the printer is off, so
// callers must check printer_in_use() before sending more.
void out_printer_put(uint8_t byte) {
  OutputChannels& c = out_channels;
  if (c.printer_port == PORT_STREAM) {
    if (c.stream < 0) return;
    // Flushes only when another byte needs the room, so a full buffer of 512 bytes may wait until
    // the next byte or an explicit flush.
    if (c.stream_used == OUT_STREAM_BUFFER) out_printer_flush();
    c.stream_buffer[c.stream_used++] = char(byte);
    return;
  }
  for (;;) {
    if (out_port_ready() && out_port_send(byte)) return;
    if (!out_printer_retry_prompt()) return;
  }
}

int out_printer_char(int ch) {
  if (!printer_in_use()) return 1;
  OutputChannels& c = out_channels;
  if (c.stream < 0 && c.printer_port == PORT_STREAM) out_printer_open();
  // The margin is sent just before the first character of a line that is not CR or LF, so empty
  // lines get no blanks. It is not counted in pcol: with a margin of 5, "A" sends six bytes and
  // leaves pcol at 1.
  if (c.pcol == 0 && ch != '\n' && ch != '\r') {
    for (int i = 0; i < set_margin; ++i) {
      out_printer_put(' ');
      if (!printer_in_use()) return 1;
    }
  }
  if (ch == '\n') {
    // BIOS ports get a CR before each LF; a stream gets the LF alone. The CR goes straight to
    // out_printer_put, so it does not pass through the row and column counting.
    if (c.printer_port != PORT_STREAM) {
      out_printer_put('\r');
      if (!printer_in_use()) return 1;
    }
    ++c.prow;
    c.pcol = 0;
  } else if (ch == '\r') {
    c.pcol = 0;
  } else {
    ++c.pcol;
  }
  out_printer_put(uint8_t(ch));
  return printer_in_use() ? 0 : 1;
}

void out_printer_text(const char* text) {
  for (; *text; ++text)
    if (out_printer_char(uint8_t(*text))) return;
}

// Lower-cased copy of a name without one trailing ':'.
static std::size_t out_port_name(const char* name, char* out, std::size_t size) {
  std::size_t n = 0;
  for (; name[n] && n + 1 < size; ++n) {
    char ch = name[n];
    out[n] = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
  }
  out[n] = 0;
  if (n && out[n - 1] == ':') out[--n] = 0;
  return n;
}

// Names that match no port fall through to the stream. "LPT2:" becomes "lpt2" and gives 0x0101,
// "COM1" gives 0x0200, while "LPT4" is opened as a DOS name.
void out_printer_classify(const char* name) {
  char low[130];
  std::size_t n = out_port_name(name, low, sizeof low);
  uint16_t port = PORT_STREAM;
  if (std::strcmp(low, "prn") == 0) {
    port = PORT_PARALLEL;
  } else if (n == 4 && low[3] >= '1' && low[3] <= '3') {
    uint16_t number = uint16_t(low[3] - '1');
    if (std::memcmp(low, "lpt", 3) == 0) port = PORT_PARALLEL | number;
    if (std::memcmp(low, "com", 3) == 0) port = PORT_SERIAL | number;
  }
  out_channels.printer_port = port;
}

int out_option_number(const char* option) {
  const char* eq = std::strchr(option, '=');
  if (!eq) return 0;
  int value = 0;
  for (const char* p = eq + 1; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  return value;
}

// Options of a NetWare-type name ("\\SERVER\QUEUE\B=TEXT\C=2") into the
// request; false when the target printer is out of range.
static bool out_build_capture(const char* name, PrintCaptureRequest& rq) {
  // Fills seven one-byte fields from subfunction to reserved and the 14 bytes of banner in one
  // copy, 21 in all. This relies on the fields staying adjacent and in this order; the options
  // below then override the saved settings.
  std::memcpy(&rq.subfunction, out_channels.job_settings.data(), 21);
  rq.length = 21;
  const char* p = std::strchr(name + 2, '\\');  // the server is skipped
  // Takes the parts between backslashes one by one. For "\\SERVER\QUEUE\B=TEXT\C=2" the parts are
  // QUEUE, which matches no case, B=TEXT, which sets bit 7 and the banner, and C=2, which sets two
  // copies. Later options win over earlier ones.
  while (p) {
    const char* opt = p + 1;
    p = std::strchr(opt, '\\');
    std::size_t len = p ? std::size_t(p - opt) : std::strlen(opt);
    char text[130];
    if (len >= sizeof text) len = sizeof text - 1;
    std::memcpy(text, opt, len);
    text[len] = 0;
    int value = out_option_number(text);
    switch (text[0] | 0x20) {
      case 'b': {
        rq.flags |= 0x80;
        std::memset(rq.banner, 0, sizeof rq.banner);
        const char* eq = std::strchr(text, '=');
        // Copies at most 14 characters, so a banner of full length has no terminating zero.
        if (eq) std::memcpy(rq.banner, eq + 1, strnlen(eq + 1, sizeof rq.banner));
        break;
      }
      case 'c': rq.copies = uint8_t(value ? value : 1); break;
      case 'f': rq.form_type = uint8_t(value); break;
      case 'n': rq.flags &= 0x7F; break;
      case 'p':
        if (value > 4) return false;
        rq.target_printer = uint8_t(value);
        break;
      default: break;
    }
  }
  return true;
}

void out_printer_unredirect() {
  // The stand-in has no network: ending a capture or a device redirection
  // has nothing to undo there.
  out_channels.redirected = 0;
  out_channels.local_device[0] = 0;
}

int out_printer_redirect(const char* name) {
  // Any earlier redirection ends first, even when the new name is an ordinary one and the result
  // is 0.
  out_printer_unredirect();
  if (name[0] != '\\' || name[1] != '\\') return 0;
  OutputChannels& c = out_channels;
  if (c.net_type == 1) {
    // Built in a local copy, so a refused name leaves out_capture_request as it was.
    PrintCaptureRequest rq{};
    if (!out_build_capture(name, rq)) return 0;
    out_capture_request = rq;
    // A capture takes what is sent to LPT1.
    c.printer_port = PORT_PARALLEL | 0;
    c.redirected = 1;
    return 1;
  }
  const char* eq = std::strchr(name, '=');
  if (!eq) err_raise(ERR_NETWORK);
  char low[130];
  out_port_name(eq + 1, low, sizeof low);
  if (std::strlen(low) != 4 || std::memcmp(low, "lpt", 3) != 0 || low[3] < '1' || low[3] > '3')
    err_raise(ERR_NETWORK);
  // The stand-in offers no network redirector: DOS would refuse the
  // redirection, and so does this.
  err_raise(ERR_NETWORK);
}

void out_printer_reopen() {
  // The old stream is written out and closed before the port changes, as its buffered bytes belong
  // to the old target. A successful redirection has already set the port, so classifying is
  // skipped then.
  out_printer_close();
  if (out_printer_redirect(set_printer_to)) return;
  out_printer_classify(set_printer_to);
  if (out_channels.printer_port == PORT_STREAM) {
    char name[130];
    out_stream_name(name);
    // Reports the conflict when the name is set and not at the first character printed. Unlike
    // out_printer_open, it leaves the printer switches as they are.
    if (out_name_is_open_file(name)) err_raise(ERR_FILE_ALREADY_OPEN);
  }
}

// ---------------------------------------------------------------- input

int out_read_key() { return con_get_key(); }

int out_ask_yes_no() {
  int key = out_read_key();
  // Every other key means no, and so does the end of input, which keeps the printer retry loop
  // from asking forever.
  bool yes = key == 'Y' || key == 'y';
  out_message(yes ? "Yes" : "No");
  return yes;
}

static bool out_is_erase_key(int key) {
  switch (key) {
    // clang-format off
    case 8: case 19: case 127: case KEY_LEFT: case 384: case 385: return true;
    // clang-format on
    default: return false;
  }
}

int out_read_line(char* buffer, int size) {
  int limit = size - 2;  // room for "\n" and the zero byte
  if (limit < 0) limit = 0;
  int len = 0;
  int key;
  for (;;) {
    key = out_read_key();
    if (key == KEY_NONE) {  // end of input
      len = 0;
      key = -1;
      break;
    }
    if (key == KEY_ENTER) {
      out_char('\r');
      break;
    }
    if (key == 25) {
      len = 0;
      break;
    }
    if (key == KEY_ESC) {
      // Esc empties the line in either case; only under SET ESCAPE does it also request a break.
      if (set_escape) break_flag = true;
      len = 0;
      break;
    }
    if (out_is_erase_key(key)) {
      if (len == 0) {
        con_bell();
      } else {
        --len;
        out_echo_erase();
      }
    } else if (key == 386) {
      for (; len > 0; --len) out_echo_erase();
    } else if (key == 18) {
      // Continues the previous line from the current column and does not insert it whole: after
      // "LIST ALL", typing "LI" and then this key adds "ST ALL". Stops at the stored "\n" or when
      // the buffer is full.
      for (int i = len; len < limit && out_previous_line[i] && out_previous_line[i] != '\n'; ++i) {
        buffer[len++] = out_previous_line[i];
        out_char(uint8_t(out_previous_line[i]));
      }
    } else if (key < 32 || key >= 256) {
      // ignored
    } else if (len >= limit) {
      con_bell();
    } else {
      buffer[len++] = char(key);
      out_char(key);
    }
  }
  if (size >= 2) {
    buffer[len] = '\n';
    buffer[len + 1] = 0;
  } else if (size == 1) {
    buffer[0] = 0;
  }
  // Leaves room for the "\n" and the zero byte, so at most 254 characters are kept. An abandoned
  // line has length 0 and so clears the previous line too.
  int keep = len < OUT_LINE_SIZE - 2 ? len : OUT_LINE_SIZE - 2;
  std::memcpy(out_previous_line, buffer, std::size_t(keep));
  out_previous_line[keep] = '\n';
  out_previous_line[keep + 1] = 0;
  return key;
}

// ---------------------------------------------------------------- TALK

void out_talk_begin(const char* title) {
  if (!set_talk) return;
  out_talk.interrupted = false;
  const char* lead = "\n";
  bool restart = true;
  if (title[0] == '+') {
    ++title;
    lead = "\r";
  } else if (title[0] == '-') {
    ++title;
    lead = "\r";
    // A leading '-' carries count and total on from the previous step, though the display shows 0
    // until the next update.
    restart = false;
  }
  std::size_t n = std::strlen(title);
  if (n > 40) n = 40;
  std::memcpy(out_talk.title, title, n);
  out_talk.title[n] = 0;
  if (restart) {
    out_talk.count = 0;
    out_talk.total = 0;
  }
  if (!set_console) return;
  con_write_text(lead);
  con_clear_to_eol();
  con_write_text("      0 ");
  con_write_text(out_talk.title);
}

// "\r%7ld" of the total, on every display: the last text moved on by one
// when the total did (the common ODOMETER 1), else made afresh, without the
// formatter either way.
static const char* talk_counter_text() {
  static char text[24];
  static int32_t shown = -1;
  int32_t total = out_talk.total;
  int length = int(std::strlen(text));
  // Only a text of CR and seven characters can be stepped in place. "    199" turns its nines to
  // zeros and raises the 1, giving "    200"; in "     99" the blank becomes 1. At 9999999 the
  // carry runs out of digits and the text is made afresh below.
  if (shown >= 0 && total == shown + 1 && length == 8) {
    int k = length - 1;
    while (k > 0 && text[k] == '9') text[k--] = '0';
    if (k > 0) {
      text[k] = text[k] == ' ' ? '1' : char(text[k] + 1);
      shown = total;
      return text;
    }
  }
  shown = total;
  if (total < 0) {
    fmt_format_to_buffer(text, "\r%7ld", total);
    return text;
  }
  char digits[16];
  int n = 0;
  // The digits come out lowest first and are copied back in reverse. The n == 0 test makes a total
  // of zero yield one digit.
  for (uint32_t v = uint32_t(total); n == 0 || v; v /= 10) digits[n++] = char('0' + v % 10);
  int k = 0;
  text[k++] = '\r';
  for (int pad = n; pad < 7; ++pad) text[k++] = ' ';
  while (n) text[k++] = digits[--n];
  text[k] = 0;
  return text;
}

// Then, and always with TALK off, an Esc under SET ESCAPE interrupts.
static int talk_escape() {
  if (set_escape && (break_flag || con_take_escape())) {
    out_talk.interrupted = true;
    // con_take_escape may have used up the key, so the flag is what keeps the interruption visible
    // to later checks.
    break_flag = true;
    return 1;
  }
  return 0;
}

int out_talk_step() {
  if (set_talk) {
    uint16_t every = set_odometer > 0 ? uint16_t(set_odometer) : 1;
    // With TALK on, Esc is looked for only when a display is due. With ODOMETER 100, 250 records
    // give displays at 100 and 200 and leave 50 in count.
    if (++out_talk.count < every) return 0;
    out_talk.total += every;
    out_talk.count = 0;
    if (set_console) {
      con_write_text(talk_counter_text());
    }
  }
  return talk_escape();
}

void out_talk_end() {
  // Adds the records since the last display, so the 50 left over from 250 bring the total from 200
  // to 250.
  out_talk.total += out_talk.count;
  out_talk.count = 0;
  if (!set_talk) return;
  // The longest text needs 54 bytes: CR, 11 characters of number, a blank, 40 of title and the
  // terminator.
  char text[64];
  fmt_format_to_buffer(text, "\r%7ld %s", out_talk.total, out_talk.title);
  out_message(text);
}

void out_interrupted_message() {
  const char* text = "\nПрерывание команды "_cp;
  out_message(text);
  // With the console off out_message has not reached the screen, so the text is written there
  // directly; with it on this would show it twice.
  if (!set_console) con_write_text(text);
}
