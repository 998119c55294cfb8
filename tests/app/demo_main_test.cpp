// The main routine, run for real on a headless platform with a virtual
// clock, scripted keys and a scripted player: start-up order and failures,
// pause and resume, the ways out, and the composed frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/demo_main.h"
#include "app/effects/glow_field.h"
#include "app/effects/gradient_bars.h"
#include "app/effects/sine_title.h"
#include "app/effects/text_scroller.h"
#include "app/effects/vu_rotor.h"
#include "assets/assets.h"
#include "tests/app/app_test_support.h"

namespace {

// ---- a scripted player: records every call in order

struct FakePlayer {
  std::vector<std::string> calls;
  bool start_fails = false;
  uint32_t level_word = 0;
  const void* started_source = nullptr;
  uint32_t started_length = 0;
};
FakePlayer* fake = nullptr;

int FakeStart(const void* source, uint32_t length, uint32_t flags) {
  fake->calls.push_back(source ? "start " + std::to_string(flags) : "start null");
  if (!source) return 0;
  fake->started_source = source;
  fake->started_length = length;
  return fake->start_fails ? 0 : 1;
}
void FakePause() { fake->calls.push_back("pause"); }
void FakeResume() { fake->calls.push_back("resume"); }
uint32_t FakeLevels() { return fake->level_word; }
int FakeStop() {
  fake->calls.push_back("stop");
  return 0;
}

constexpr DemoPlayer kFakePlayer = {FakeStart, FakePause, FakeResume, FakeLevels, FakeStop};

// ---- what the message box would have shown

struct Shown {
  std::string caption, text;
  bool screen_open;  // whether a back buffer existed while it was shown
};
std::vector<Shown>* shown = nullptr;

void RecordMessage(const char* caption, const char* text) {
  shown->push_back({caption, text, BackBufferPixels() != nullptr});
}

// ---- a run with a per-frame script

class DemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHeadlessDrivers();
    fake = &player_;
    shown = &messages_;
    SetMessageBoxHook(RecordMessage);
  }
  void TearDown() override {
    SetMessageBoxHook(nullptr);
    SetPlatformFaults(0);
    fake = nullptr;
    shown = nullptr;
  }

  // Runs the demo; `script` is called after every frame with its number
  // (from 1) and may press keys. A run ends by the script's keys or, as a
  // safety net, after 2000 frames.
  int Run(std::function<void(DemoState&, int)> script) {
    script_ = std::move(script);
    frames_ = 0;
    DemoHooks hooks{[](DemoState& state, void* context) {
                      auto* self = static_cast<DemoRun*>(context);
                      ++self->frames_;
                      self->script_(state, self->frames_);
                      if (self->frames_ >= 2000) SimulateKeyPress(27);
                    },
                    this};
    return RunDemo(kFakePlayer, &hooks);
  }

  VirtualClock clock_;
  FakePlayer player_;
  std::vector<Shown> messages_;
  std::function<void(DemoState&, int)> script_;
  int frames_ = 0;
};

TEST(MeterValues, EachHalfOfTheLevelWordOverFifty) {
  struct Case {
    uint32_t word;
    int32_t left, right;
  };
  const Case cases[] = {
      {0x00000000, 0, 0},        {0x00310031, 0, 0},         // 49 / 50 truncates
      {0x00320064, 1, 2},        {0x7FFF7FFF, 655, 655},
      {0x80000000, -655, 0},     // the high half is shifted arithmetically
      {0x00008000, 0, 655},      // the low half is masked
      {0x80008000, -655, 655},   {0x27101388, 200, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LeftMeterValue(c.word), c.left) << std::hex << c.word;
    EXPECT_EQ(RightMeterValue(c.word), c.right) << std::hex << c.word;
  }
}

TEST_F(DemoRun, StartsTheEmbeddedModuleAndEndsOnEscapeWithTheMusicStoppedFirst) {
  int32_t registered = 0;
  std::string credits;
  const int code = Run([&](DemoState& state, int frame) {
    registered = state.registry.count;
    credits = state.credits;
    if (frame == 3) SimulateKeyPress(27);
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(frames_, 3);
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(player_.started_source, static_cast<const void*>(music_xm));
  EXPECT_EQ(player_.started_length, music_xm_size);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"start 1", "start null", "stop"}));
  EXPECT_EQ(registered, 13);
  EXPECT_EQ(credits.size(), 47u) << "decoded from Base64, no trailing spaces";
  EXPECT_EQ(BackBufferPixels(), nullptr) << "the screen is closed at the end";
}

TEST_F(DemoRun, TheCreditsLineIsTheStoredBase64Decoded) {
  std::string credits;
  char tail[66];
  Run([&](DemoState& state, int) {
    credits = state.credits;
    std::memcpy(tail, state.credits, sizeof tail);
    SimulateKeyPress(27);
  });
  // Encode what was decoded and compare with the stored text.
  static const char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (size_t i = 0; i < credits.size(); i += 3) {
    const size_t n = std::min<size_t>(3, credits.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(credits[i + k]) : 0);
    for (size_t k = 0; k < 4; ++k) encoded += k <= n ? alphabet[(v >> (18 - 6 * k)) & 63] : '=';
  }
  EXPECT_EQ(encoded, std::string(reinterpret_cast<const char*>(credits_b64), credits_b64_size));
  for (int i = 48; i < 65; ++i) EXPECT_EQ(tail[i], ' ') << i;
  EXPECT_EQ(tail[65], '\0');
}

TEST_F(DemoRun, TheCloseBoxEndsItTheSameWay) {
  const int code = Run([](DemoState&, int frame) {
    if (frame == 2) SimulateCloseRequest();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(frames_, 2);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"start 1", "start null", "stop"}));
}

TEST_F(DemoRun, PFreezesTitleBallsAndScrollersButTheMetersKeepTurning) {
  player_.level_word = 0x27101388;  // left 200, right 100
  struct Seen {
    int frame;
    uint8_t running;
    int32_t title, ball_x, scroller, bars, meter_angle, left_value, right_value;
  };
  std::vector<Seen> seen;
  int64_t slept_at_pause = 0, slept_after_pause = 0;
  Run([&](DemoState& state, int frame) {
    seen.push_back({frame, state.running, EffectAs<SineTitle>(state.upper_title)->scroll,
                    EffectAs<GlowField>(state.ball_field)->balls[0].x,
                    EffectAs<TextScroller>(state.upper_scroller)->scroll,
                    EffectAs<GradientBars>(state.upper_bars)->bar_a_y,
                    EffectAs<VuRotor>(state.left_meter)->angle, state.left_meter_value,
                    state.right_meter_value});
    if (frame == 10) {
      SimulateKeyPress(80);
      slept_at_pause = clock_.slept_ms;
    }
    if (frame == 11) slept_after_pause = clock_.slept_ms;
    if (frame == 30) SimulateKeyPress(80);
    if (frame == 50) SimulateKeyPress(27);
  });
  ASSERT_EQ(seen.size(), 50u);
  EXPECT_EQ(player_.calls,
            (std::vector<std::string>{"start 1", "pause", "resume", "start null", "stop"}));
  // The pass that handles P draws no frame and rests 500 ms.
  EXPECT_GE(slept_after_pause - slept_at_pause, 500);

  const Seen& before = seen[9];   // frame 10, the last running frame
  const Seen& paused = seen[29];  // frame 30, the last paused frame
  EXPECT_EQ(before.running, 1);
  EXPECT_GT(before.title, 0) << "the title has moved";
  for (int i = 10; i < 30; ++i) {
    EXPECT_EQ(seen[i].running, 0);
    EXPECT_EQ(seen[i].title, before.title) << "frame " << seen[i].frame;
    EXPECT_EQ(seen[i].ball_x, before.ball_x);
    EXPECT_EQ(seen[i].scroller, before.scroller);
    EXPECT_EQ(seen[i].bars, before.bars);
    EXPECT_EQ(seen[i].meter_angle, seen[i - 1].meter_angle + 1) << "meters turn every frame";
  }
  EXPECT_EQ(seen.back().running, 1);
  EXPECT_NE(seen.back().title, paused.title) << "moves again after the second P";
  EXPECT_EQ(before.left_value, 200);
  EXPECT_EQ(before.right_value, 100);
}

TEST_F(DemoRun, TheFrameIsComposedInPaintingOrder) {
  std::vector<uint32_t> frame2;
  int32_t title_scroll = 0, title_top = 0, bar_a = 0, bar_b = 0;
  bool counted_text_top = false, counted_text_bottom = false;
  Run([&](DemoState& state, int frame) {
    // The balls are random: the field is emptied after the first frame so
    // that the rest of the picture can be checked exactly.
    if (frame == 1) EffectAs<GlowField>(state.ball_field)->ball_count = 0;
    if (frame == 2) {
      const uint32_t* p = BackBufferPixels();
      frame2.assign(p, p + 640 * 480);
      const SineTitle* title = EffectAs<SineTitle>(state.upper_title);
      title_scroll = title->scroll;
      title_top = static_cast<int32_t>(
          std::nearbyint(std::sin(title->scroll * double{title->sine_factor}) * 100 + 200));
      bar_a = EffectAs<GradientBars>(state.upper_bars)->bar_a_y;
      bar_b = EffectAs<GradientBars>(state.upper_bars)->bar_b_y;
      SimulateKeyPress(27);
    }
  });
  ASSERT_EQ(frame2.size(), 640u * 480u);
  auto at = [&](int x, int y) { return frame2[y * 640 + x]; };

  // Rows 0..59 and 425..479 are black but for the scrollers' blue text.
  for (int y = 0; y < 480; ++y) {
    if (y >= 60 && y < 425) continue;
    for (int x = 0; x < 640; ++x) {
      const uint32_t c = at(x, y);
      if (c == 0) continue;
      ASSERT_LE(RedOfPixel(c), 4) << x << ", " << y;
      ASSERT_LE(GreenOfPixel(c), 2) << x << ", " << y;
      ASSERT_TRUE((y >= 15 && y < 60) || y >= 435) << "text outside the scroller rows at " << y;
      (y < 60 ? counted_text_top : counted_text_bottom) = true;
    }
  }
  EXPECT_TRUE(counted_text_top);
  EXPECT_TRUE(counted_text_bottom);

  // The upper band: rows of the bars, each uniform across the screen, blue
  // for bar A; covers of the background colour below it.
  EXPECT_TRUE(bar_a == 60 || bar_a == 59) << bar_a;
  for (int y = 60; y < 75; ++y) {
    for (int x = 1; x < 640; ++x) ASSERT_EQ(at(x, y), at(0, y)) << x << ", " << y;
  }
  for (int y = 60; y < std::min(bar_a + 15, bar_b); ++y) {
    EXPECT_EQ(RedOfPixel(at(0, y)), 0);
    EXPECT_GT(BlueOfPixel(at(0, y)), 0);
  }
  for (int y = 75; y < 90; ++y) EXPECT_EQ(at(300, y), 0x330000u) << y;

  // Background where nothing draws.
  for (int y : {100, 150, 350}) EXPECT_EQ(at(620, y), 0x330000u) << y;

  // The title: glyph pixels (with red, which the background lacks) in rows
  // from its sine point down, starting one cell in.
  // The rotor (size 16 or 17 at the centre) has red in its texture too.
  auto in_rotor = [](int x, int y) { return x >= 310 && x <= 330 && y >= 230 && y <= 250; };
  int top = 480, bottom = -1, left = 640;
  for (int y = 90; y < 270; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (RedOfPixel(at(x, y)) == 0 || in_rotor(x, y)) continue;
      top = std::min(top, y), bottom = std::max(bottom, y), left = std::min(left, x);
    }
  }
  EXPECT_GE(top, title_top);
  EXPECT_LE(top, title_top + 2);
  EXPECT_LE(bottom, title_top + 20);
  EXPECT_GE(left, std::max(title_scroll - 100 + 40, 0));

  // The rotor at the centre; the caption above the lower bars.
  int rotor_pixels = 0;
  for (int y = 230; y <= 250; ++y) {
    for (int x = 310; x <= 330; ++x) rotor_pixels += at(x, y) != 0x330000u;
  }
  EXPECT_GT(rotor_pixels, 20);
  int caption_pixels = 0;
  for (int y = 390; y < 408; ++y) {
    for (int x = 10; x < 400; ++x) caption_pixels += at(x, y) != 0x330000u && RedOfPixel(at(x, y)) <= 4;
  }
  EXPECT_GT(caption_pixels, 50);
}

// ---- start-up failures: each shows its message and exits with 0

struct FailureCase {
  const char* name;
  uint32_t faults;
  bool start_fails;
  const char* message;
  bool player_started;
};

class StartupFailure : public DemoRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsItsMessageAndExitsWithZero) {
  const FailureCase& c = GetParam();
  SetPlatformFaults(c.faults);
  player_.start_fails = c.start_fails;
  const int code = Run([](DemoState&, int) { SimulateKeyPress(27); });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(frames_, 0) << "no frame is drawn";
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].caption, "Fehler");
  EXPECT_EQ(messages_[0].text, c.message);
  EXPECT_FALSE(messages_[0].screen_open) << "no screen while the message is shown";
  const std::vector<std::string> expected =
      c.player_started ? std::vector<std::string>{"start 1", "stop"} : std::vector<std::string>{"stop"};
  EXPECT_EQ(player_.calls, expected);
  EXPECT_EQ(BackBufferPixels(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    AToD, StartupFailure,
    ::testing::Values(
        FailureCase{"A_sprites", FAULT_SPRITE_SYSTEM, false, kFailureNoDisplay, false},
        FailureCase{"A_quads", FAULT_QUAD_SYSTEM, false, kFailureNoDisplay, false},
        FailureCase{"B_window", FAULT_WINDOW, false, kFailureNoWindow, false},
        FailureCase{"C_screen", FAULT_SCREEN, false, kFailureNoScreen, false},
        FailureCase{"D_sound", 0, true, kFailureNoSound, true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST(StartupMessages, AreTheGermanTextsInUtf8) {
  EXPECT_STREQ(kFailureNoDisplay, "Hast du DirectX installiert und eine 3D f\xC3\xA4hige Grafikkarte ?");
  EXPECT_STREQ(kFailureNoWindow,
               "Es konnte kein Fenster ge\xC3\xB6" "ffnet werden. Arbeitsspeicher zu knapp ?");
  EXPECT_STREQ(kFailureNoScreen, "Es konnte kein DirectX Bildschirm ge\xC3\xB6" "ffnet werden.");
  EXPECT_STREQ(kFailureNoSound, "Das MS-Window Soundsystem konnte nicht initialisiert werden.");
}

TEST_F(DemoRun, WithNoDisplayAtAllItIsFailureA) {
  unsetenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  const std::string saved_display = display ? display : "";
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const std::string saved_wayland = wayland ? wayland : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  const int code = Run([](DemoState&, int) { SimulateKeyPress(27); });
  if (display) setenv("DISPLAY", saved_display.c_str(), 1);
  if (wayland) setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
  UseHeadlessDrivers();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, kFailureNoDisplay);
  EXPECT_EQ(player_.calls, (std::vector<std::string>{"stop"}));
}

}  // namespace
