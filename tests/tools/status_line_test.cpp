// xmplay's status line never reaches the terminal's last column, whatever
// the width and the values, and at the usual widths it shows the time, the
// place in the song, the tempo and the levels, giving up the least
// important parts first.
#include <gtest/gtest.h>

#include <string>

#include "tools/xmplay_status.h"

namespace {

PlayStatus Typical() {
  PlayStatus s{};
  s.title = "Villgust Gaiden Menu";
  s.file_index = 2;
  s.file_count = 3;
  s.elapsed_frames = 48000 * 83 + 4800;
  s.total_frames = 48000 * 151;
  s.total_known = true;
  s.order = 12;
  s.orders = 40;
  s.pattern = 34;
  s.row = 63;
  s.speed = 6;
  s.bpm = 125;
  s.level_left = 4000;
  s.level_right = 9000;
  s.volume_db = -4;
  return s;
}

TEST(StatusLine, NeverReachesTheLastColumn) {
  PlayStatus extreme = Typical();
  extreme.title = std::string(200, 'x');
  extreme.elapsed_frames = int64_t{48000} * 3600 * 30;
  extreme.total_frames = int64_t{48000} * 3600 * 30;
  extreme.order = extreme.orders = extreme.pattern = 255;
  extreme.row = 65535;
  extreme.speed = 65535;
  extreme.bpm = 65535;
  extreme.paused = true;
  extreme.muted = true;
  extreme.level_left = extreme.level_right = 32768;
  PlayStatus empty{};
  for (const PlayStatus& s : {Typical(), extreme, empty}) {
    for (int width = 1; width <= 250; ++width) {
      const std::string line = StatusLine(s, width);
      ASSERT_LE(line.size(), static_cast<size_t>(width - 1)) << width;
      for (char c : line) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << width << ": " << line;
    }
  }
}

struct WidthCase {
  int width;
  const char* line;
};

TEST(StatusLine, ShowsTheMostThatFits) {
  // Levels 4000 and 9000: -18.3 and -11.2 dB, 10 and 12 of 16 cells lit.
  const WidthCase cases[] = {
      {200, "Villgust Gaiden Menu  [2/3]  1:23.1 / 2:31.0  order 12/40 pattern 34 row 63  "
            "speed 6 bpm 125  L[##########......] R[############....]  vol -4dB"},
      {100, "Villgust Gaiden Menu  1:23.1 / 2:31.0  o12/40 p34 r63  6/125  L[######....] R[########..]  -4dB"},
      {80, "Villgust Gaiden~  1:23/2:31  o12/40 p34 r63  6/125  L[####..] R[#####.]  -4dB"},
      {60, "Villgust ~  1:23/2:31  o12/40 p34 r63  6/125  [###.]  -4dB"},
      {40, "1:23/2:31  o12/40 p34 r63  [###.]"},
      {12, "1:23/2:31"},
  };
  for (const WidthCase& c : cases) EXPECT_EQ(StatusLine(Typical(), c.width), c.line) << c.width;
  PlayStatus paused = Typical();
  paused.paused = true;
  paused.volume_db = 0;  // full volume shows nothing
  EXPECT_EQ(StatusLine(paused, 80), "[paused]  Villgust Gaiden~  1:23/2:31  o12/40 p34 r63  6/125  [######..]");
  EXPECT_EQ(StatusLine(paused, 30), "||  1:23/2:31  o12/40 p34 r63");
  paused.total_known = false;
  EXPECT_EQ(StatusLine(paused, 30), "||  1:23/?  o12/40 p34 r63");
}

TEST(StatusLine, BarsFollowTheLevelInDecibels) {
  PlayStatus s = Typical();
  s.file_count = 1;
  s.volume_db = 0;
  s.title = "t";
  s.level_left = 32768;  // 0 dB: full
  s.level_right = 0;     // silence: empty
  EXPECT_NE(StatusLine(s, 200).find("L[################] R[................]"), std::string::npos);
  s.level_left = 32768 / 16;  // -24 dB: half of the 48 dB scale
  EXPECT_NE(StatusLine(s, 200).find("L[########........]"), std::string::npos);
}

TEST(ClockText, MinutesSecondsAndTenths) {
  EXPECT_EQ(ClockText(0), "0:00.0");
  EXPECT_EQ(ClockText(47999), "0:00.9");
  EXPECT_EQ(ClockText(48000 * 61 + 24000), "1:01.5");
  EXPECT_EQ(ClockText(48000 * 61 + 24000, false), "1:01");
  EXPECT_EQ(ClockText(int64_t{48000} * 3723), "1:02:03.0");
  EXPECT_EQ(ClockText(-5), "0:00.0");
}

}  // namespace
