// Output channels: every line-oriented output goes to the console, the
// printer (BIOS parallel or serial port, DOS device or file, network
// redirection) and the SET ALTERNATE file, each when switched on. Also the
// plain line input with its editing keys, the Yes/No question, the TALK
// record counter and KEYBOARD's ring stuffing.
//
// The switches themselves (CONSOLE, PRINTER, ALTERNATE, DEVICE, MARGIN, the
// SET PRINTER TO text, TALK, ODOMETER) are SET words (base/set_words.h).
#pragma once
#include <array>
#include <cstdint>

inline constexpr int OUT_LINE_SIZE = 256;      // previous-line buffer
inline constexpr int OUT_STREAM_BUFFER = 512;  // printer stream buffer

// PrinterPort: low byte the port number, high byte the kind.
enum PrinterKind : uint16_t {
  PORT_STREAM = 0,         // DOS device or file through the stream
  PORT_PARALLEL = 0x0100,  // BIOS int 17h
  PORT_SERIAL = 0x0200,    // BIOS int 14h
};

struct OutputChannels {
  int alt_file;           // file index of the alternate file, -1 none
  uint32_t alt_position;  // where its next byte goes
  uint16_t alt_column;    // characters since the last CR or LF
  int stream;             // printer stream handle, -1 none
  uint16_t stream_used;   // bytes waiting in stream_buffer
  std::array<char, OUT_STREAM_BUFFER> stream_buffer;
  uint16_t printer_port;                 // PrinterKind | port number
  uint16_t prow, pcol;                   // PROW(), PCOL()
  uint32_t retry_count;                  // readiness checks per byte before asking
  uint16_t redirected;                   // a network redirection is active
  char local_device[130];                // local device of a DOS redirection
  std::array<uint8_t, 26> job_settings;  // saved network print-job settings
  uint16_t net_type;                     // 1 NetWare-type capture, else DOS redirection
};
extern OutputChannels out_channels;

// The print-capture request built from a network name (NetWare-type).
struct PrintCaptureRequest {
  uint16_t length;  // 21
  uint8_t subfunction;
  uint8_t flags;  // bit 7: print a banner
  uint8_t tab_size;
  uint8_t target_printer;
  uint8_t copies;
  uint8_t form_type;
  uint8_t reserved;
  char banner[14];  // not zero-terminated when full
};
extern PrintCaptureRequest out_capture_request;

// Channel output.
void out_char(int ch);
void out_text(const char* text);
// A line feed (CR LF) to the output channels.
void out_line_feed();
void out_message(const char* text);
void out_echo_char(int ch);
void out_echo_text(const char* text);
void out_device_char(int ch);
void out_device_text(const char* text);
void out_echo_erase();
void out_alt_char(int ch);
void out_alt_close();

// Printer.
int out_printer_char(int ch);  // 0 sent, 1 printer not in use
void out_printer_put(uint8_t byte);
void out_printer_text(const char* text);
void out_printer_open();
void out_printer_flush();
void out_printer_classify(const char* name);
int out_printer_redirect(const char* name);  // 1 redirected, 0 not a network name
void out_printer_unredirect();
int out_option_number(const char* option);
void out_printer_reopen();

// Input. out_read_line keeps at most size - 2 typed characters so that the
// line, its "\n" and the zero byte fit in `size` bytes; it returns the key
// that ended the line (13, 25, 27), or -1 at the end of input (empty line).
int out_read_key();
int out_read_line(char* buffer, int size);
int out_ask_yes_no();

// TALK counter and interruption.
struct TalkCounter {
  uint16_t count;  // records since the last display
  int32_t total;
  bool interrupted;
  char title[41];
};
extern TalkCounter out_talk;
void out_talk_begin(const char* title);
int out_talk_step();
void out_talk_end();
void out_interrupted_message();

// The line kept for Ctrl-R, with its final "\n".
extern char out_previous_line[OUT_LINE_SIZE];

// Back to the state of a fresh start (tests); closes the printer stream.
void out_reset();
