// The host printer behind "PRN": the command line that names it, devices that
// are never created, files that are emptied once, and printers that are off,
// missing or blocked, each of which must fail within the write bound.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "prnsetup/printer_port.h"

namespace {

// Checks the argument and timeout parsers as plain calls, and the write path against regular
// files, /dev/full and FIFOs. The fixture holds one HostPrinter: a test sets its target first and
// then calls send, and the printer's state carries over from one send to the next, which the
// emptied-once and reconnect cases depend on. Results are read back by path or from the FIFO's
// other end, not from the printer itself.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// lstat does not follow links, so a dangling symbolic link counts as existing too.
bool exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

class PrinterPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this, writing to a FIFO whose reader has gone would kill the test process instead of
    // returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    char tmpl[] = "/tmp/prnsetup_port_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    host_printer_close(printer);
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  bool send(std::string_view bytes) { return host_printer_write(&printer, bytes); }

  std::string dir;
  HostPrinter printer;
};

TEST(PrnArgs, TargetFromCommandLineEnvironmentOrDefault) {
  struct Case {
    std::vector<const char*> argv;
    const char* env;
    bool ok;
    const char* path;
    PrinterTargetKind kind;
  } cases[] = {
      {{"prnsetup", "--device=/dev/usb/lp1"}, nullptr, true, "/dev/usb/lp1", PRN_TARGET_DEVICE},
      {{"prnsetup", "--file=out.prn"}, "/dev/lp9", true, "out.prn", PRN_TARGET_FILE},
      {{"prnsetup"}, "/dev/lp9", true, "/dev/lp9", PRN_TARGET_DEVICE},
      {{"prnsetup", "--device="}, nullptr, false, "", PRN_TARGET_DEVICE},
      {{"prnsetup", "--file"}, nullptr, false, "", PRN_TARGET_DEVICE},
      {{"prnsetup", "--help"}, nullptr, false, "", PRN_TARGET_DEVICE},
      {{"prnsetup", "x"}, nullptr, false, "", PRN_TARGET_DEVICE},
      {{"prnsetup", "--file=a", "--device=b"}, nullptr, false, "", PRN_TARGET_DEVICE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv.size() > 1 ? c.argv[1] : "(none)");
    PrinterTarget t;
    ASSERT_EQ(prn_parse_args(int(c.argv.size()), c.argv.data(), c.env, t), c.ok);
    // For refused command lines the path and kind in the table are only fillers and are not
    // compared.
    if (!c.ok) continue;
    EXPECT_EQ(t.path, c.path);
    EXPECT_EQ(t.kind, c.kind);
  }
  const char* bare[] = {"prnsetup"};
  PrinterTarget t;
  // An empty environment value counts as unset and gives the default device.
  ASSERT_TRUE(prn_parse_args(1, bare, "", t));
  EXPECT_EQ(t.path, prn_default_device());
  EXPECT_TRUE(t.path == "/dev/usb/lp0" || t.path == "/dev/lp0");
}

// Zero is a valid bound; a negative or too large value falls back to the default rather than being
// clamped.
TEST(PrnArgs, TimeoutFromTheEnvironment) {
  EXPECT_EQ(prn_timeout_ms(nullptr), PRN_DEFAULT_TIMEOUT_MS);
  EXPECT_EQ(prn_timeout_ms("250"), 250);
  EXPECT_EQ(prn_timeout_ms("0"), 0);
  EXPECT_EQ(prn_timeout_ms("-5"), PRN_DEFAULT_TIMEOUT_MS);
  EXPECT_EQ(prn_timeout_ms("9999999999999"), PRN_DEFAULT_TIMEOUT_MS);
}

TEST_F(PrinterPortTest, FileIsCreatedOrEmptiedOnceThenWrittenOn) {
  std::string path = dir + "/out.prn";
  {
    std::ofstream old(path);
    old << "old contents";
  }
  printer.target = {path, PRN_TARGET_FILE};
  ASSERT_TRUE(send("\x1B\x40"));
  // The length is given because the last byte is NUL, where a plain literal would be cut to two
  // bytes.
  ASSERT_TRUE(send(std::string_view("\x1B\x78\x00", 3)));
  EXPECT_EQ(read_file(path), std::string("\x1B\x40\x1B\x78\x00", 5));

  HostPrinter fresh;
  fresh.target = {dir + "/new.prn", PRN_TARGET_FILE};
  EXPECT_TRUE(host_printer_write(&fresh, "x"));
  // TearDown closes only the fixture's printer, so this one is closed here, before its file is
  // read.
  host_printer_close(fresh);
  EXPECT_EQ(read_file(dir + "/new.prn"), "x");
}

TEST_F(PrinterPortTest, DeviceIsNeverCreated) {
  printer.target = {dir + "/lp0", PRN_TARGET_DEVICE};
  EXPECT_FALSE(send("\x1B\x40"));
  // The second try shows that a retry after a failure does not create the file either.
  EXPECT_FALSE(send("\x1B\x40"));
  EXPECT_FALSE(exists(dir + "/lp0"));
  // An existing file named as a device is written to, not emptied.
  {
    std::ofstream f(dir + "/lp0");
    f << "kept";
  }
  // The same printer failed twice above, so a failed open must not stick: this write reaches the
  // file that has appeared since.
  EXPECT_TRUE(send("!"));
  EXPECT_EQ(read_file(dir + "/lp0"), "kept!");
}

TEST_F(PrinterPortTest, FullDeviceFailsEveryWrite) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  printer.target = {"/dev/full", PRN_TARGET_DEVICE};
  EXPECT_FALSE(send("\x1B\x40"));
  EXPECT_FALSE(send("\x1B\x52\x0F"));
}

// A FIFO stands for a printer: no reader is a printer that is off; a reader
// that never reads is one that blocks.
TEST_F(PrinterPortTest, PrinterSwitchedOnLaterGetsTheNextWrite) {
  std::string fifo = dir + "/lp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  printer.target = {fifo, PRN_TARGET_DEVICE};
  printer.timeout_ms = 200;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(send("\x1B\x40"));
  // Well under the 200 ms timeout: with no reader the write must fail at once, not wait out the
  // bound.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(100));
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_TRUE(send("\x1B\x52\x0F"));
  char buf[16] = {};
  // Exactly 3 bytes: the 2 bytes of the failed write were not kept and sent late.
  EXPECT_EQ(read(reader, buf, sizeof buf), 3);
  EXPECT_EQ(std::string(buf, 3), "\x1B\x52\x0F");
  // The reader goes away: the write fails (no SIGPIPE), and a new one is
  // reached again.
  close(reader);
  EXPECT_FALSE(send("x"));
  reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_TRUE(send("y"));
  EXPECT_EQ(read(reader, buf, sizeof buf), 1);
  EXPECT_EQ(buf[0], 'y');
  close(reader);
}

TEST_F(PrinterPortTest, BlockedPrinterFailsAfterTheBound) {
  std::string fifo = dir + "/lp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  printer.target = {fifo, PRN_TARGET_DEVICE};
  printer.timeout_ms = 300;
  std::string big(1 << 20, 'z');  // more than the pipe holds
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(send(big));
  auto took = std::chrono::steady_clock::now() - t0;
  // The lower limit leaves 50 ms of slack under the 300 ms timeout and shows that the write did
  // wait; the upper one allows for a slow machine.
  EXPECT_GE(took, std::chrono::milliseconds(250));
  EXPECT_LT(took, std::chrono::seconds(3));
  close(reader);
}

}  // namespace
