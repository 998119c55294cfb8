// xmplay in a pseudo-terminal that the test drives as a user would: its
// status line never wraps, also after the terminal narrows; the keys move
// through the song and the list, pause, change the volume and show help;
// Ctrl-Z suspends it with the terminal as it was and it comes back in its
// own mode; Ctrl-C ends it by the interrupt signal (a shell's status 130).
//
// Between the test and xmplay sits a small session leader, as a shell would:
// xmplay runs as the terminal's foreground job in a process group of its
// own, so that the terminal's stop signal stops it, and the leader reports
// every change of its state (stopped, continued, ended) through a pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/xm_writer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(5);

// Three orders on three patterns of 16 rows of 5760 frames (1.92 s each),
// each pattern transposed, looping.
std::string WriteSong(const char* name) {
  XmModule m;
  m.title = "terminal";
  m.channels = 2;
  XmSample s;
  s.format = XmFormat::PCM16;
  for (int i = 0; i < 100; ++i) s.values.push_back(static_cast<int16_t>(-6000 + 120 * i));
  s.loop_type = 1;
  s.loop_length = 100;
  XmInstrument in;
  in.samples.push_back(s);
  m.instruments.push_back(in);
  m.patterns.assign(3, XmPattern{});
  for (int p = 0; p < 3; ++p) {
    m.patterns[p].rows = 16;
    m.patterns[p].grid.resize(16);
    for (int r = 0; r < 16; ++r) {
      m.patterns[p].grid[r] = {XmCell{static_cast<uint8_t>(37 + 5 * p + r % 7), 1}};
    }
  }
  m.orders = {0, 1, 2};
  const std::string path = std::string(::testing::TempDir()) + name;
  const std::vector<uint8_t> bytes = WriteXm(m);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  return path;
}

// What the terminal shows: the text as a terminal of `columns` would lay it
// out (carriage return, line feed, clear to the end of the line; other
// escape sequences ignored; a line longer than the width wraps).
std::vector<std::string> Screen(const std::string& output, int columns) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    std::string& line = lines.back();
    if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\r') {
      column = 0;
    } else if (c == '\033' && i + 1 < output.size() && output[i + 1] == '[') {
      size_t end = i + 2;
      while (end < output.size() && !(output[end] >= '@' && output[end] <= '~')) ++end;
      if (end < output.size() && output[end] == 'K') line.resize(std::min(line.size(), column));
      i = end;
    } else if (c >= 0x20 && c < 0x7F) {
      if (column == static_cast<size_t>(columns)) {  // the terminal wraps
        lines.emplace_back();
        column = 0;
      }
      std::string& current = lines.back();
      if (current.size() <= column) current.resize(column + 1, ' ');
      current[column++] = c;
    }
  }
  return lines;
}

class XmplaySession {
 public:
  XmplaySession(std::vector<std::string> args, int columns) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string slave_name = ptsname(master_);
    Resize(columns);
    int reports[2];
    if (pipe(reports) != 0) return;
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    leader_ = fork();
    if (leader_ == 0) {
      close(reports[0]);
      RunLeader(slave_name, args, reports[1]);
    }
    close(reports[1]);
    reports_ = reports[0];
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);  // to look at its modes
    if (!Report(&player_)) player_ = -1;
  }

  ~XmplaySession() {
    if (player_ > 0 && !ended_) {
      kill(player_, SIGCONT);
      kill(player_, SIGKILL);
    }
    if (leader_ > 0) waitpid(leader_, nullptr, 0);
    for (int fd : {master_, slave_, reports_}) {
      if (fd >= 0) close(fd);
    }
  }

  bool started() const { return player_ > 0 && slave_ >= 0; }
  pid_t player() const { return player_; }
  const std::string& output() const { return output_; }

  void Resize(int columns) {
    columns_ = columns;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = 24;
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the foreground job
  }

  void Type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }

  // Reads what xmplay writes until `done` holds for the output (or the
  // patience runs out); the output is read on meanwhile so xmplay never blocks.
  bool WaitFor(const std::function<bool(const std::string&)>& done,
               std::chrono::milliseconds patience = kPatience) {
    const auto deadline = Clock::now() + patience;
    while (!done(output_)) {
      if (Clock::now() > deadline) return false;
      pollfd fd{master_, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0) {
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<size_t>(n));
      }
    }
    return true;
  }

  bool WaitForText(const std::string& text, size_t from = 0) {
    return WaitFor([&](const std::string& out) { return out.find(text, from) != std::string::npos; });
  }

  // The next change of xmplay's state as waitpid reports it; false when
  // none came in time.
  bool NextState(int* status) {
    const bool got = Report(status);
    if (got && (WIFEXITED(*status) || WIFSIGNALED(*status))) ended_ = true;
    return got;
  }

  // The terminal's line modes now: true while it reads whole lines with echo.
  bool Cooked() const {
    termios modes{};
    tcgetattr(slave_, &modes);
    return (modes.c_lflag & ICANON) != 0 && (modes.c_lflag & ECHO) != 0;
  }

  bool WaitForMode(bool cooked) {
    const auto deadline = Clock::now() + kPatience;
    while (Cooked() != cooked) {
      if (Clock::now() > deadline) return false;
      WaitFor([](const std::string&) { return false; }, std::chrono::milliseconds(20));
    }
    return true;
  }

  std::vector<std::string> Lines() const { return Screen(output_, columns_); }

 private:
  [[noreturn]] static void RunLeader(const std::string& slave_name, const std::vector<std::string>& args,
                                     int reports) {
    setsid();
    const int slave = open(slave_name.c_str(), O_RDWR);  // the session's terminal
    if (slave < 0) _exit(126);
    ioctl(slave, TIOCSCTTY, 0);
    const pid_t player = fork();
    if (player == 0) {
      setpgid(0, 0);
      sigset_t ttou;
      sigemptyset(&ttou);
      sigaddset(&ttou, SIGTTOU);
      sigprocmask(SIG_BLOCK, &ttou, nullptr);
      tcsetpgrp(slave, getpid());  // the foreground job, as a shell makes it
      sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
      for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
      std::vector<char*> argv;
      for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(player, player);
    (void)!write(reports, &player, sizeof player);
    for (;;) {
      int status = 0;
      const pid_t got = waitpid(player, &status, WUNTRACED | WCONTINUED);
      if (got < 0) _exit(0);
      (void)!write(reports, &status, sizeof status);
      if (WIFEXITED(status) || WIFSIGNALED(status)) _exit(0);
    }
  }

  template <typename T>
  bool Report(T* value) {
    pollfd fd{reports_, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(std::chrono::milliseconds(kPatience).count())) <= 0) return false;
    return read(reports_, value, sizeof *value) == static_cast<ssize_t>(sizeof *value);
  }

  int master_ = -1;
  int slave_ = -1;
  int reports_ = -1;
  pid_t leader_ = -1;
  pid_t player_ = -1;
  bool ended_ = false;
  int columns_ = 80;
  std::string output_;
};

// The status lines written since `from`: the text between carriage returns,
// without escape sequences.
std::vector<std::string> StatusLines(const std::string& output, size_t from) {
  std::vector<std::string> lines;
  const std::string text = std::regex_replace(output.substr(from), std::regex("\033\\[[0-9;?]*[A-Za-z]"), "");
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    if (end > start) lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

size_t StatusCount(const std::string& output, size_t from) {
  size_t count = 0;
  for (const std::string& line : StatusLines(output, from)) count += line.find(" o") != std::string::npos;
  return count;
}

const std::string kXmplay = XMPLAY_PATH;

TEST(XmplayTerminal, TheStatusLineFitsTheWidthAndFollowsResizes) {
  const std::string song = WriteSong("fit.xm");
  XmplaySession session({kXmplay, song}, 60);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitFor([](const std::string& out) { return StatusCount(out, 0) >= 5; }))
      << session.output();
  for (const std::string& line : StatusLines(session.output(), 0)) EXPECT_LE(line.size(), 59u) << line;
  const std::vector<std::string> screen = session.Lines();
  // The keys hint, the song's line and the status line: nothing wrapped.
  ASSERT_EQ(screen.size(), 3u) << session.output();
  EXPECT_EQ(screen[0], "h for the keys, q to quit");
  EXPECT_TRUE(std::regex_search(screen[1], std::regex("^\"terminal\" from .*fit\\.xm, 0:05\\.7$"))) << screen[1];
  EXPECT_TRUE(std::regex_match(screen[2], std::regex(R"(terminal  0:0\d/0:05  o0/3 p0 r\d+  6/125  L\[[#.]{6}\] R\[[#.]{6}\])")))
      << screen[2];
  std::cout << "xmplay at 60 columns:\n";
  for (const std::string& line : screen) std::cout << "  |" << line << std::string(60 - line.size(), ' ') << "|\n";

  const size_t before = session.output().size();
  session.Resize(40);
  ASSERT_TRUE(session.WaitFor([&](const std::string& out) { return StatusCount(out, before) >= 5; }));
  const std::vector<std::string> narrow = StatusLines(session.output(), before);
  for (size_t i = 1; i < narrow.size(); ++i) EXPECT_LE(narrow[i].size(), 39u) << narrow[i];
  EXPECT_TRUE(std::regex_match(narrow.back(), std::regex(R"(0:0\d/0:05  o\d/3 p\d r\d+  \d+/125  \[[#.]{4}\])")))
      << narrow.back();

  session.Type("q");
  int status = 0;
  ASSERT_TRUE(session.NextState(&status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(session.Cooked()) << "the terminal is put back";
}

TEST(XmplayTerminal, KeysMoveThroughTheSongAndTheList) {
  const std::string first = WriteSong("first.xm");
  const std::string second = WriteSong("second.xm");
  XmplaySession session({kXmplay, first, second}, 100);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText(" o0/3 ")) << session.output();

  struct Step {
    const char* keys;
    const char* shows;  // a pattern for the output after the keys
  };
  const Step steps[] = {
      {"h", "left right   previous and next order position"},
      {"\033[C", " o1/3 "},          // right: the next order, heard about 340 ms later
      {"\033[C\033[C", " o2/3 "},    // twice at once: two orders on, not past the last
      {"\033[D", " o1/3 "},          // left
      {"-", "\\] +vol -2dB\r"},
      {"--", "\\] +vol -6dB\r"},
      {"+++", " R\\[[#.]+\\]\r"},  // full volume again: none shown
      {" ", "\r\\[paused\\]  terminal  \\[1/2\\]"},
      {" ", "\rterminal  \\[1/2\\]"},
      {"n", "\\[2/2\\] \"terminal\" from"},
      {"b", "\\[1/2\\] \"terminal\" from"},
  };
  for (const Step& step : steps) {
    const size_t from = session.output().size();
    const std::regex shows(step.shows);
    session.Type(step.keys);
    EXPECT_TRUE(session.WaitFor([&](const std::string& out) {
      const std::string text = std::regex_replace(out.substr(from), std::regex("\033\\[K"), "\r");
      return std::regex_search(text, shows);
    })) << "after '" << step.keys << "': " << session.output().substr(from);
  }
  session.Type("\033");  // Escape alone quits
  int status = 0;
  ASSERT_TRUE(session.NextState(&status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(XmplayTerminal, CtrlZSuspendsAndResumesAndCtrlCEndsWithTheInterrupt) {
  const std::string song = WriteSong("signals.xm");
  XmplaySession session({kXmplay, song}, 80);
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.WaitForText(" o0/3 "));
  EXPECT_FALSE(session.Cooked()) << "keys arrive one by one, unechoed";

  session.Type("\x1a");  // Ctrl-Z
  int status = 0;
  ASSERT_TRUE(session.NextState(&status));
  ASSERT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTSTP) << status;
  EXPECT_TRUE(session.Cooked()) << "suspended with the terminal as it was";

  kill(session.player(), SIGCONT);  // fg
  ASSERT_TRUE(session.NextState(&status));
  EXPECT_TRUE(WIFCONTINUED(status)) << status;
  EXPECT_TRUE(session.WaitForMode(false)) << "back in its own mode";
  const size_t from = session.output().size();
  session.Type("h");
  EXPECT_TRUE(session.WaitForText("these keys", from)) << "a key works at once after the resume";
  EXPECT_TRUE(session.WaitFor([&](const std::string& out) { return StatusCount(out, from) >= 3; }));

  session.Type("\x03");  // Ctrl-C
  ASSERT_TRUE(session.NextState(&status));
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status << " (a shell's status 130)";
  EXPECT_TRUE(session.Cooked()) << "the terminal is put back";
}

}  // namespace
