// F11 and Alt+Enter switch the window between its own size and a borderless
// fullscreen and back, and reach the program only as other activity; a
// fullscreen window shows the frame where FitFrame puts it (the largest
// whole multiple that fits, sharp, from twice the size on; else the largest
// rectangle of its aspect, filtered), centred and black around it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform_fixture.h"

namespace {

using Fullscreen = HeadlessPlatform;

void DrainEvents() {
  for (int i = 0; i < 1000 && PollWindowEvent() != kEventNone; ++i) {
  }
}

void PushKey(Handle window, SDL_Keycode key, uint16_t modifiers, uint8_t repeat = 0) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = static_cast<uint32_t>(NativeWindowOf(window));
  event.key.state = SDL_PRESSED;
  event.key.repeat = repeat;
  event.key.keysym.sym = key;
  event.key.keysym.mod = modifiers;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

SDL_Window* SdlWindow(Handle window) {
  return SDL_GetWindowFromID(static_cast<uint32_t>(NativeWindowOf(window)));
}

TEST(FitFrame, PlacesTheFrameSharpFromTwiceItsSizeElseFilteredToFill) {
  struct Case {
    int32_t output_width, output_height;
    FramePlace place;
  };
  const Case cases[] = {
      {1280, 800, {106, 0, 1067, 800, true}},    // 5/3: filtered, the height fills
      {1024, 768, {0, 0, 1024, 768, true}},      // 4:3 at 1.6
      {1366, 768, {171, 0, 1024, 768, true}},
      {1280, 960, {0, 0, 1280, 960, false}},     // exactly twice
      {1920, 1080, {320, 60, 1280, 960, false}},  // twice fits, three times does not
      {1920, 1200, {320, 120, 1280, 960, false}},
      {2560, 1440, {320, 0, 1920, 1440, false}},  // three times
      {3840, 2160, {640, 120, 2560, 1920, false}},
      {640, 480, {0, 0, 640, 480, false}},       // its own size
      {800, 480, {80, 0, 640, 480, false}},      // its own height: still 1:1
      {480, 800, {0, 220, 480, 360, true}},      // a portrait display: the width fills
      {320, 200, {26, 0, 267, 200, true}},       // smaller than the frame
      {0, 800, {0, 0, 0, 0, false}},
      {1280, -1, {0, 0, 0, 0, false}},
  };
  for (const Case& c : cases) {
    const FramePlace got = FitFrame(c.output_width, c.output_height, 640, 480);
    EXPECT_EQ(got.x, c.place.x) << c.output_width << "x" << c.output_height;
    EXPECT_EQ(got.y, c.place.y) << c.output_width << "x" << c.output_height;
    EXPECT_EQ(got.width, c.place.width) << c.output_width << "x" << c.output_height;
    EXPECT_EQ(got.height, c.place.height) << c.output_width << "x" << c.output_height;
    EXPECT_EQ(got.filtered, c.place.filtered) << c.output_width << "x" << c.output_height;
  }
  EXPECT_EQ(FitFrame(1280, 800, 0, 480).width, 0);
}

TEST_F(Fullscreen, F11AndAltEnterEachSwitchOnAndOffAndAreNoShortcut) {
  AddKeyShortcut(window, 122, 5);  // F11 as a shortcut: the platform's key wins
  DrainEvents();
  struct Case {
    SDL_Keycode key;
    uint16_t modifiers;
    int32_t fullscreen_after;
  };
  const Case cases[] = {
      {SDLK_F11, KMOD_NONE, 1},
      {SDLK_F11, KMOD_NUM, 0},           // lock keys do not matter
      {SDLK_RETURN, KMOD_LALT, 1},
      {SDLK_KP_ENTER, KMOD_RALT, 0},
      {SDLK_RETURN, KMOD_NONE, 0},       // Enter alone: nothing
      {SDLK_RETURN, KMOD_LALT | KMOD_LCTRL, 0},
      {SDLK_RETURN, KMOD_LALT | KMOD_LSHIFT, 0},
      {SDLK_F11, KMOD_LALT, 0},
      {SDLK_F11, KMOD_LCTRL, 0},
  };
  for (const Case& c : cases) {
    PushKey(window, c.key, c.modifiers);
    const int32_t event = PollWindowEvent();
    EXPECT_NE(event, kEventShortcut) << c.key << " " << c.modifiers;
    EXPECT_NE(event, kEventClose) << c.key << " " << c.modifiers;
    EXPECT_EQ(WindowIsFullscreen(window), c.fullscreen_after) << c.key << " " << c.modifiers;
    DrainEvents();  // what the switch itself reports (size, exposure)
  }
  PushKey(window, SDLK_F11, KMOD_NONE, 1);  // F11 held down: one switch, not many
  PollWindowEvent();
  EXPECT_EQ(WindowIsFullscreen(window), 0);
  EXPECT_EQ(WindowIsFullscreen(0), 0);
}

TEST_F(Fullscreen, TheWindowFillsTheDisplayAndComesBackTo640By480) {
  SDL_DisplayMode desktop;
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  SimulateKeyPress(122);  // F11, as from the keyboard
  DrainEvents();
  ASSERT_EQ(WindowIsFullscreen(window), 1);
  int width = 0, height = 0;
  SDL_GetWindowSize(SdlWindow(window), &width, &height);
  EXPECT_EQ(width, desktop.w);
  EXPECT_EQ(height, desktop.h);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);

  SimulateKeyPress(122);
  DrainEvents();
  EXPECT_EQ(WindowIsFullscreen(window), 0);
  SDL_GetWindowSize(SdlWindow(window), &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(Fullscreen, TheFrameIsScaledWithItsAspectKeptBetweenBlackBorders) {
  // A frame whose every pixel tells where it came from.
  std::vector<uint32_t>& back = BackBufferSurface()->pixels;
  for (int32_t y = 0; y < 480; ++y) {
    for (int32_t x = 0; x < 640; ++x) back[y * 640 + x] = 0x400000 | (y / 2) << 8 | (x / 3);
  }
  SimulateKeyPress(122);
  DrainEvents();
  ASSERT_EQ(WindowIsFullscreen(window), 1);
  PresentFrame();

  SDL_Renderer* renderer = SDL_GetRenderer(SdlWindow(window));
  ASSERT_NE(renderer, nullptr);
  int width = 0, height = 0;
  ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &width, &height), 0);
  const FramePlace place = FitFrame(width, height, 640, 480);
  ASSERT_GT(place.width, 640);
  std::vector<uint32_t> shown(static_cast<size_t>(width) * height);
  const SDL_Rect output{0, 0, width, height};
  ASSERT_EQ(SDL_RenderReadPixels(renderer, &output, SDL_PIXELFORMAT_XBGR8888, shown.data(),
                                 width * 4),
            0);
  auto at = [&](int32_t x, int32_t y) {
    return shown[static_cast<size_t>(y) * width + x] & 0x00FFFFFF;
  };

  // Outside the place: black; inside: the frame, stretched alike both ways.
  for (int32_t y = 0; y < height; y += 7) {
    for (int32_t x = 0; x < width; x += 5) {
      const bool inside = x >= place.x && x < place.x + place.width && y >= place.y &&
                          y < place.y + place.height;
      if (!inside) {
        ASSERT_EQ(at(x, y), 0u) << x << "," << y;
      }
    }
  }
  for (int32_t fy : {1, 120, 240, 477}) {
    for (int32_t fx : {1, 160, 320, 637}) {
      // The centre of frame pixel (fx, fy) on the output; filtering blends
      // neighbours, which differ by at most one step in each channel here.
      const int32_t x = place.x + (2 * fx + 1) * place.width / 1280;
      const int32_t y = place.y + (2 * fy + 1) * place.height / 960;
      const uint32_t pixel = at(x, y);
      EXPECT_NEAR(static_cast<int>(pixel & 0xFF), fx / 3, 1) << fx << "," << fy;
      EXPECT_NEAR(static_cast<int>(pixel >> 8 & 0xFF), fy / 2, 1) << fx << "," << fy;
      EXPECT_EQ(pixel >> 16, 0x40u) << fx << "," << fy;
    }
  }

  // Back in the window: 1:1 again.
  SimulateKeyPress(122);
  DrainEvents();
  PresentFrame();
  ASSERT_EQ(SDL_GetRendererOutputSize(renderer, &width, &height), 0);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  std::vector<uint32_t> windowed(640 * 480);
  const SDL_Rect whole{0, 0, 640, 480};
  ASSERT_EQ(SDL_RenderReadPixels(renderer, &whole, SDL_PIXELFORMAT_XBGR8888, windowed.data(),
                                 640 * 4),
            0);
  for (size_t i = 0; i < back.size(); i += 997) EXPECT_EQ(windowed[i] & 0x00FFFFFF, back[i]) << i;
}

}  // namespace
