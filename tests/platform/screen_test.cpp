// The screen: a readable back buffer in the window, paced presents (at most
// one per counter frequency / 61, sleeping rather than spinning), clean
// refusals without a display or window, and the end-of-program clean-ups.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform_fixture.h"

namespace {

using Screen = HeadlessPlatform;

// A virtual clock in microseconds. Each counter read costs `read_cost`
// microseconds (what spinning costs in real time); sleeps move time on.
struct VirtualClock {
  // Time starts at five seconds of microseconds; the millisecond reading is micros / 1000
  // truncated, so 5,016,393 reads as 5016.
  int64_t micros = 5000000;
  // Each counter read advances time by this many microseconds; 0 makes time move only through
  // sleeps.
  int64_t read_cost = 1;
  // Counts counter reads, so a test can bound how long a present spun.
  int64_t reads = 0;
  // Every requested sleep in milliseconds, in call order.
  std::vector<int32_t> sleeps;

  // Bundles the millisecond, counter, frequency and sleep callbacks with this clock as their
  // context, so the clock must stay alive while the seam is installed. A frequency of 1,000,000
  // makes one counter tick one microsecond.
  PlatformClock Seam() {
    return {[](void* c) { return static_cast<int32_t>(static_cast<VirtualClock*>(c)->micros / 1000); },
            [](void* c) {
              auto* clock = static_cast<VirtualClock*>(c);
              ++clock->reads;
              // Paying read_cost before returning means spinning on the counter still moves time
              // forward.
              return clock->micros += clock->read_cost;
            },
            [](void*) { return int64_t{1000000}; },
            [](void* c, int32_t ms) {
              auto* clock = static_cast<VirtualClock*>(c);
              clock->sleeps.push_back(ms);
              // A sleep moves time by exactly ms * 1000 microseconds, with no oversleep.
              clock->micros += int64_t{ms} * 1000;
            },
            this};
  }
};

constexpr int64_t kPeriod = 1000000 / 61;  // counter ticks per frame at most

// Traced: 16 ms asleep gives 16000 ticks, short of 16393; the remaining 394 or so ticks are spun
// at one tick per read, far under 1000 reads.
TEST_F(Screen, PresentsAreSpacedByMoreThanAFramePeriodMostlyAsleep) {
  VirtualClock clock;
  const PlatformClock seam = clock.Seam();
  SetPlatformClock(&seam);
  PresentFrame();
  EXPECT_TRUE(clock.sleeps.empty());  // the first present does not wait
  int64_t previous = clock.micros;
  for (int frame = 0; frame < 10; ++frame) {
    clock.sleeps.clear();
    clock.reads = 0;
    PresentFrame();
    const int64_t gap = clock.micros - previous;
    previous = clock.micros;
    EXPECT_GT(gap, kPeriod) << frame;
    // Up to 5 ticks past the period allows a few reads of overshoot after the deadline passes.
    EXPECT_LE(gap, kPeriod + 5) << frame;
    ASSERT_EQ(clock.sleeps.size(), 1u) << frame;
    EXPECT_EQ(clock.sleeps[0], 16) << frame;  // whole milliseconds asleep
    EXPECT_LT(clock.reads, 1000) << frame;    // then well under a millisecond of spinning
  }
}

TEST_F(Screen, SlowFramesAreNotHeldBack) {
  VirtualClock clock;
  const PlatformClock seam = clock.Seam();
  SetPlatformClock(&seam);
  PresentFrame();
  for (int frame = 0; frame < 5; ++frame) {
    // At 20000 ticks the frame is already past the 16393-tick period, so the present must neither
    // sleep nor spin more than a few reads.
    clock.micros += 20000;  // the frame took 20 ms to draw
    const int64_t before = clock.micros;
    PresentFrame();
    EXPECT_LE(clock.micros - before, 5);
  }
  EXPECT_TRUE(clock.sleeps.empty());
}

// With read_cost 0, spinning never advances time: 16 ms of sleep leaves time at 16000, still short
// of 16393, so pacing must sleep once more (1 ms, reaching 17000) rather than loop forever.
TEST_F(Screen, AClockThatOnlyMovesWhenAskedToSleepDoesNotHang) {
  VirtualClock clock;
  clock.read_cost = 0;
  const PlatformClock seam = clock.Seam();
  SetPlatformClock(&seam);
  PresentFrame();
  PresentFrame();
  EXPECT_EQ(clock.sleeps, (std::vector<int32_t>{16, 1}));
}

TEST_F(Screen, TheBackBufferIsReadableAndClearedWithoutTheHighByte) {
  ASSERT_NE(BackBufferPixels(), nullptr);
  EXPECT_EQ(BackBufferWidth(), 640);
  EXPECT_EQ(BackBufferHeight(), 480);
  EXPECT_EQ(BackBufferSurface()->pixels.data(), BackBufferPixels());
  // The top byte 0xFF is dropped, leaving 0x330000 in every pixel.
  ClearBackBuffer(0xFF330000);
  EXPECT_EQ(Pixel(0, 0), 0x330000u);
  EXPECT_EQ(Pixel(639, 479), 0x330000u);
  PresentFrame();  // shows it; nothing to see offscreen, but it must not fail
}

TEST_F(Screen, ThePresentedFrameShowsTheBackBuffer) {
  // Every channel of every pixel in its place, whatever format the frame
  // is uploaded in.
  std::vector<uint32_t>& back = BackBufferSurface()->pixels;
  // The shift by 8 leaves every value within 24 bits, so the masked comparison below can match it
  // exactly, and neighbouring pixels differ.
  for (size_t i = 0; i < back.size(); ++i) back[i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
  PresentFrame();
  // The native handle of the fixture's window serves as the SDL window ID.
  SDL_Renderer* renderer =
      SDL_GetRenderer(SDL_GetWindowFromID(static_cast<uint32_t>(NativeWindowOf(window))));
  ASSERT_NE(renderer, nullptr);
  std::vector<uint32_t> shown(back.size());
  // Reads the shown frame back in XBGR8888 at 640 * 4 bytes per row; only the low 24 bits are
  // compared.
  ASSERT_EQ(
      SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_XBGR8888, shown.data(), 640 * 4), 0);
  for (size_t i = 0; i < back.size(); ++i) {
    ASSERT_EQ(shown[i] & 0x00FFFFFF, back[i]) << "pixel " << i % 640 << "," << i / 640;
  }
}

TEST_F(Screen, WriteBackBufferPngGivesTheFrame) {
  ClearBackBuffer(0x102030);
  // One odd pixel at column 7, row 5, so a shifted or flipped image would not match.
  BackBufferSurface()->pixels[5 * 640 + 7] = 0xC0FFEE;
  const std::string path = ::testing::TempDir() + "screen_test_frame.png";
  ASSERT_TRUE(WriteBackBufferPng(path.c_str()));
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
  // The bytes are already in memory, so the file can go before decoding.
  std::remove(path.c_str());
  const Handle sprite = MakeSpriteFromPng(kAuto, png.data(), png.size(), 0);
  ASSERT_NE(sprite, 0);
  // Decoding the written PNG and comparing whole pixel vectors checks every pixel round-trips.
  EXPECT_EQ(SpriteSurface(sprite)->pixels, BackBufferSurface()->pixels);
  // A path that cannot be opened and a null path both report failure.
  EXPECT_FALSE(WriteBackBufferPng("/nonexistent-directory/frame.png"));
  EXPECT_FALSE(WriteBackBufferPng(nullptr));
}

TEST_F(Screen, OpenScreenInWindowRefusesWhatIsNoWindowOrNoSize) {
  const NativeHandle native = NativeWindowOf(window);
  struct Case {
    const char* what;
    NativeHandle window;
    int32_t width, height;
  };
  const Case cases[] = {
      {"no window", 0, 640, 480},       {"no such window", 424242, 640, 480},
      {"negative handle", -5, 640, 480}, {"beyond 32 bits", NativeHandle{1} << 40, 640, 480},
      {"zero width", native, 0, 480},   {"negative height", native, 640, -1},
      {"too large", native, 20000, 480},
  };
  for (const Case& c : cases) {
    // The offsets and modes stay zero so only the window or size makes each case fail.
    EXPECT_EQ(OpenScreenInWindow(c.window, 0, 0, c.width, c.height, 0, 0, 0), 0) << c.what;
    // Even a refused open leaves no back buffer behind.
    EXPECT_EQ(BackBufferPixels(), nullptr) << c.what;  // the earlier screen was closed first
  }
  // The offsets 10 and 20 place the area; the buffer takes only the given width and height.
  ASSERT_NE(OpenScreenInWindow(native, 10, 20, 320, 200, 0, 0, 0), 0);
  EXPECT_EQ(BackBufferWidth(), 320);
  EXPECT_EQ(BackBufferHeight(), 200);
  ASSERT_NE(OpenScreenInWindow(native, 0, 0, 640, 480, 1, 0, 0), 0);  // stretched
  PresentFrame();
}

TEST_F(Screen, HeadlessPresentsArePacedByTheClockAloneAndSayNothing) {
  // A driver that shows nothing has no vertical blank, and nothing can tear
  // there: no note on stderr, however often a screen opens.
  EXPECT_EQ(PresentWaitsForVsync(), 0);
  ::testing::internal::CaptureStderr();
  ASSERT_NE(OpenScreenInWindow(NativeWindowOf(window), 0, 0, 640, 480, 0, 0, 0), 0);
  PresentFrame();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.find("vsync"), std::string::npos) << log;
  EXPECT_EQ(PresentWaitsForVsync(), 0);
  // Closing the screen keeps the answer at 0 as well.
  CloseScreenArea();
  EXPECT_EQ(PresentWaitsForVsync(), 0);
}

TEST_F(Screen, CloseScreenAreaReleasesTheBufferSpritesAndQuadRenderer) {
  const Handle sprite = MakeSprite(kAuto, 4, 4, SPRITE_TEXTURE);
  const Handle quad = MakeQuad(kAuto, sprite);
  ASSERT_EQ(BeginQuadPass(), 1);
  CloseScreenArea();
  EXPECT_EQ(BackBufferPixels(), nullptr);
  EXPECT_EQ(BackBufferWidth(), 0);
  EXPECT_EQ(SpriteSurface(sprite), nullptr);
  float corners[8];
  // The quad's corners remain readable, yet without a screen no quad pass can begin, and every
  // drawing call after this must be a no-op.
  EXPECT_TRUE(QuadCorners(quad, corners));  // quads outlive the screen
  EXPECT_EQ(BeginQuadPass(), 0);
  DrawQuad(quad, 0, 0, 255);
  ClearBackBuffer(1);
  PresentFrame();
  EXPECT_FALSE(WriteBackBufferPng("unused.png"));
  CloseScreenArea();  // twice is harmless
}

TEST_F(Screen, EndPlatformServicesReleasesEverythingAndMayRunTwice) {
  const Handle sprite = MakeSprite(kAuto, 4, 4, SPRITE_TEXTURE);
  const Handle quad = MakeQuad(kAuto, sprite);
  SetSpriteKeyColor(kAuto, 0x00FF00);
  // Ends everything at once, so the handles made above must all read as dead afterwards.
  EndPlatformServices();
  float corners[8];
  EXPECT_EQ(NativeWindowOf(window), 0);
  EXPECT_FALSE(QuadCorners(quad, corners));
  EXPECT_EQ(SpriteSurface(sprite), nullptr);
  EXPECT_EQ(BackBufferPixels(), nullptr);
  EndPlatformServices();
  // Everything starts again from scratch, the default key black again.
  ASSERT_NE(InitPlatformServices(), 0);
  ASSERT_NE(InitSpriteSystem(), 0);
  const Handle again = MakeSprite(kAuto, 2, 2, 0);
  // Only this sprite gets a blue key; black_keyed is made after it and keeps the default.
  SetSpriteKeyColor(again, 0x0000FF);
  const Handle black_keyed = MakeSprite(kAuto, 2, 2, 0);
  const Handle source = MakeSprite(kAuto, 1, 1, 0);
  SelectBlitTarget(black_keyed);
  BlitSpriteKeyed(source, 0, 0);  // black source pixel, black key: nothing copied
  // If the green key set before EndPlatformServices had survived, the black source pixel would be
  // copied and overwrite this 7.
  SpriteSurface(black_keyed)->pixels[0] = 7;
  BlitSpriteKeyed(source, 0, 0);
  EXPECT_EQ(SpriteSurface(black_keyed)->pixels[0], 7u);
}

TEST(ScreenStartUp, FaultsFailTheirStepsAsOnAMachineWithoutThem) {
  UseHeadlessDrivers();
  InitPlatformServices();
  SetPlatformFaults(FAULT_SPRITE_SYSTEM | FAULT_QUAD_SYSTEM);
  EXPECT_EQ(InitSpriteSystem(), 0);
  EXPECT_EQ(InitQuadSystem(), 0);
  // Window and screen faults leave sprite and quad start-up working but make the main window fail.
  SetPlatformFaults(FAULT_WINDOW | FAULT_SCREEN);
  EXPECT_NE(InitSpriteSystem(), 0);
  EXPECT_NE(InitQuadSystem(), 0);
  EXPECT_EQ(OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", 0xC80001), 0);
  // With only the screen faulted the window opens, and the screen in it fails until the faults are
  // cleared.
  SetPlatformFaults(FAULT_SCREEN);
  const Handle window = OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", 0xC80001);
  ASSERT_NE(window, 0);
  EXPECT_EQ(OpenScreenInWindow(NativeWindowOf(window), 0, 0, 640, 480, 0, 0, 0), 0);
  SetPlatformFaults(0);
  EXPECT_NE(OpenScreenInWindow(NativeWindowOf(window), 0, 0, 640, 480, 0, 0, 0), 0);
  EndPlatformServices();
}

// Restores an environment variable when the test ends.
struct SavedVariable {
  std::string name;
  bool was_set;
  std::string value;
  // Records whether the variable was set and its value at construction.
  explicit SavedVariable(const char* variable) : name(variable) {
    const char* current = std::getenv(variable);
    was_set = current != nullptr;
    if (was_set) value = current;
  }
  // Puts back the saved value, or unsets a variable that was unset before, using the POSIX calls.
  ~SavedVariable() {
    if (was_set) {
      setenv(name.c_str(), value.c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
};

TEST(ScreenStartUp, WithoutAnyDisplayTheSpriteSystemIsUnavailable) {
  // Ends any running services first, so the start-up below sees only the emptied environment.
  EndPlatformServices();
  SavedVariable driver("SDL_VIDEODRIVER");
  SavedVariable display("DISPLAY");
  SavedVariable wayland("WAYLAND_DISPLAY");
  // Without a driver name or an X11 or Wayland display, no video driver can be reached.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ::testing::internal::CaptureStderr();
  InitPlatformServices();
  EXPECT_EQ(InitSpriteSystem(), 0);
  EXPECT_EQ(InitQuadSystem(), 0);
  EXPECT_EQ(OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", 0xC80001), 0);
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The refusal must be explained on stderr with the words "no display".
  EXPECT_NE(log.find("no display"), std::string::npos) << log;
  EndPlatformServices();
}

}  // namespace
