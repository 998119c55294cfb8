#include "platform/screen.h"

#include <SDL.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/cleanups.h"
#include "platform/clock.h"
#include "platform/faults.h"
#include "platform/png_codec.h"
#include "platform/services.h"
#include "platform/sprite_record.h"
#include "platform/sprites.h"
#include "platform/surface.h"
#include "platform/video.h"

namespace {

constexpr int32_t kDefaultFrameRate = 60;  // frames per second; presents pace at rate + 1

struct Screen {
  bool open = false;
  Surface back_buffer{};             // what everything draws into
  uint32_t window_id = 0;            // SDL id of the window it is shown in
  SDL_Renderer* renderer = nullptr;  // null once the window is gone
  SDL_Texture* texture = nullptr;    // streaming, the back buffer's size
  bool swap_red_blue = false;        // the texture is XRGB: red and blue change places
  bool vsync = false;                // presents wait for the display's vertical blank
  bool filtered = false;             // the texture's scale mode is linear, else nearest
  int32_t x = 0;                     // client position of the back buffer's top-left
  int32_t y = 0;
  int32_t stretch = 0;               // nonzero: fill the client area less the margins
  int32_t right_margin = 0;
  int32_t bottom_margin = 0;
  int32_t frame_rate = 0;            // kDefaultFrameRate while open
  bool presented = false;            // a frame was presented since the screen opened
  int64_t last_present = 0;          // HighResCounter() at that present
};

Screen screen;
bool no_vsync_reported = false;  // stderr said once that the clock alone paces

void DestroyPresenter() {
  if (screen.texture != nullptr) SDL_DestroyTexture(screen.texture);
  if (screen.renderer != nullptr) SDL_DestroyRenderer(screen.renderer);
  screen.texture = nullptr;
  screen.renderer = nullptr;
}

SDL_Renderer* MakeRenderer(SDL_Window* window) {
  if (VideoIsHeadless()) {
    // Nothing is shown, so nothing is gained from a GPU: the software
    // renderer on the window's plain framebuffer, without SDL loading an
    // OpenGL driver behind it.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
  }
  // In step with the display where it offers vsync; otherwise whatever works.
  const uint32_t choices[] = {SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC,
                             SDL_RENDERER_ACCELERATED, SDL_RENDERER_SOFTWARE};
  for (uint32_t flags : choices) {
    if (SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, flags)) return renderer;
  }
  return nullptr;
}

// Whether the renderer's presents wait for the display's vertical blank.
// SDL reports vsync for any renderer that asked for it and imitates it with
// a timer where the driver has none, so the flag alone says nothing: only
// an OpenGL swap interval is the display's own. Where there is none, SDL's
// imitation is switched off, and the clock alone paces the frames.
bool CheckVsync(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
  const bool asked = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  const bool granted = asked && info.name != nullptr &&
                       std::strncmp(info.name, "opengl", 6) == 0 && SDL_GL_GetSwapInterval() != 0;
  if (!granted) {
    if (asked) SDL_RenderSetVSync(renderer, 0);
    if (!no_vsync_reported && !VideoIsHeadless()) {
      std::fprintf(stderr,
                   "platform: the %s renderer grants no vsync: frames are paced by the clock "
                   "alone and may tear\n",
                   info.name != nullptr ? info.name : "chosen");
      no_vsync_reported = true;
    }
  }
  return granted;
}

// Waits until more than one frame period (counter frequency / (rate + 1))
// has passed since the previous present: whole milliseconds asleep, then at
// most about a millisecond of spinning on the counter.
void WaitForFrameSlot() {
  const int64_t frequency = HighResFrequency();
  int64_t now = HighResCounter();
  if (screen.presented && frequency > 0 && now >= screen.last_present) {
    const int64_t due = screen.last_present + frequency / (screen.frame_rate + 1);
    if (now <= due) {
      const int64_t ticks_per_ms = std::max<int64_t>(1, frequency / 1000);
      const int64_t sleep_ms = (due - now) / ticks_per_ms;
      if (sleep_ms > 0) SleepMillis(static_cast<int32_t>(std::min<int64_t>(sleep_ms, 1000)));
      // A counter that stands still (a test's clock, whose time passes only
      // in its sleeps) would hold the spin forever: after many equal reads
      // sleep a millisecond instead.
      int64_t previous = now;
      int32_t equal_reads = 0;
      while ((now = HighResCounter()) <= due) {
        if (now != previous) {
          previous = now;
          equal_reads = 0;
        } else if (++equal_reads >= 1000) {
          SleepMillis(1);
          equal_reads = 0;
        }
      }
    }
  }
  screen.presented = true;
  screen.last_present = now;
}

// 0x00BBGGRR to 0x00RRGGBB, four pixels at a time.
void SwapRedBlue(uint32_t* to, const uint32_t* from, int32_t count) {
  const __m128i red_blue = _mm_set1_epi32(0x00FF00FF);
  const __m128i green = _mm_set1_epi32(0x0000FF00);
  int32_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
    const __m128i ends = _mm_and_si128(pixels, red_blue);  // 0x00BB00RR
    const __m128i swapped = _mm_or_si128(_mm_slli_epi32(ends, 16), _mm_srli_epi32(ends, 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                     _mm_or_si128(swapped, _mm_and_si128(pixels, green)));
  }
  for (; i < count; ++i) {
    const uint32_t p = from[i];
    to[i] = (p & 0x0000FF00) | (p & 0xFF) << 16 | (p >> 16 & 0xFF);
  }
}

// Copies the back buffer into the texture, in the texture's format.
void UploadBackBuffer() {
  const Surface& frame = screen.back_buffer;
  if (!screen.swap_red_blue) {
    SDL_UpdateTexture(screen.texture, nullptr, frame.pixels.data(), frame.width * 4);
    return;
  }
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(screen.texture, nullptr, &pixels, &pitch) != 0) return;
  for (int32_t row = 0; row < frame.height; ++row) {
    SwapRedBlue(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + int64_t{row} * pitch),
                frame.pixels.data() + int64_t{row} * frame.width, frame.width);
  }
  SDL_UnlockTexture(screen.texture);
}

// Switches the texture between nearest-texel and bilinear scaling.
void FilterTexture(bool filtered) {
  if (filtered == screen.filtered) return;
  if (SDL_SetTextureScaleMode(screen.texture, filtered ? SDL_ScaleModeLinear
                                                       : SDL_ScaleModeNearest) == 0) {
    screen.filtered = filtered;
  }
}

void ShowBackBuffer() {
  if (screen.renderer == nullptr || screen.texture == nullptr) return;
  const Surface& frame = screen.back_buffer;
  UploadBackBuffer();
  SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
  SDL_RenderClear(screen.renderer);
  SDL_Rect place{screen.x, screen.y, frame.width, frame.height};
  int client_width = 0;
  int client_height = 0;
  SDL_GetRendererOutputSize(screen.renderer, &client_width, &client_height);
  SDL_Window* window = SDL_RenderGetWindow(screen.renderer);
  bool filtered = false;
  if (screen.stretch != 0) {
    place.w = std::max(0, client_width - screen.x - screen.right_margin);
    place.h = std::max(0, client_height - screen.y - screen.bottom_margin);
  } else if (window != nullptr && (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN) != 0) {
    const FramePlace fit = FitFrame(client_width, client_height, frame.width, frame.height);
    place = {fit.x, fit.y, fit.width, fit.height};
    filtered = fit.filtered;
  }
  FilterTexture(filtered);
  SDL_RenderCopy(screen.renderer, screen.texture, nullptr, &place);
  SDL_RenderPresent(screen.renderer);  // waits for vsync where there is one
}

}  // namespace

int32_t InitSpriteSystem() {
  if (PlatformFaultActive(FAULT_SPRITE_SYSTEM)) return 0;
  return AcquireVideo() ? 1 : 0;
}

int32_t InitQuadSystem() {
  if (PlatformFaultActive(FAULT_QUAD_SYSTEM)) return 0;
  // Quads are drawn in software on the back buffer: they need only the
  // display services that show it.
  return VideoRunning() ? 1 : 0;
}

int32_t OpenScreenInWindow(NativeHandle window, int32_t x, int32_t y, int32_t width,
                           int32_t height, int32_t stretch, int32_t right_margin,
                           int32_t bottom_margin) {
  if (screen.open) CloseScreenArea();
  if (PlatformFaultActive(FAULT_SCREEN)) return 0;
  if (width < 1 || height < 1 || width > kMaxSpriteSide || height > kMaxSpriteSide) return 0;
  if (!VideoRunning() || window <= 0 || window > static_cast<NativeHandle>(UINT32_MAX)) return 0;
  SDL_Window* sdl_window = SDL_GetWindowFromID(static_cast<uint32_t>(window));
  if (sdl_window == nullptr) return 0;

  screen.renderer = MakeRenderer(sdl_window);
  LimitWindowFunctions(sdl_window);
  if (screen.renderer != nullptr) {
    // The texture takes the window's format where that is XRGB (the usual
    // one): a software renderer then copies it without converting pixel by
    // pixel, and the upload swaps red and blue itself, four pixels at a time.
    // Otherwise 0x00BBGGRR words as the back buffer holds them.
    screen.swap_red_blue = SDL_GetWindowPixelFormat(sdl_window) == SDL_PIXELFORMAT_XRGB8888;
    screen.texture = SDL_CreateTexture(
        screen.renderer, screen.swap_red_blue ? SDL_PIXELFORMAT_XRGB8888 : SDL_PIXELFORMAT_XBGR8888,
        SDL_TEXTUREACCESS_STREAMING, width, height);
  }
  if (screen.texture == nullptr || !MakeSurface(screen.back_buffer, width, height)) {
    std::fprintf(stderr, "platform: cannot open the screen: %s\n", SDL_GetError());
    DestroyPresenter();
    screen = Screen{};
    return 0;
  }
  screen.vsync = CheckVsync(screen.renderer);
  SDL_SetTextureScaleMode(screen.texture, SDL_ScaleModeNearest);
  screen.filtered = false;
  screen.open = true;
  screen.window_id = static_cast<uint32_t>(window);
  screen.x = x;
  screen.y = y;
  screen.stretch = stretch;
  screen.right_margin = right_margin;
  screen.bottom_margin = bottom_margin;
  screen.frame_rate = kDefaultFrameRate;
  screen.presented = false;
  SelectBlitTarget(kAuto);
  // The new back buffer is black: shown at once, the window never shows
  // what the display held before, even if no frame is ever drawn.
  ShowBackBuffer();
  return 1;
}

void CloseScreenArea() {
  ReleaseQuadRenderer();
  ReleaseAllSprites();
  DestroyPresenter();
  screen = Screen{};  // the back buffer's memory goes with it
}

void DetachScreenFromWindow(uint32_t window_id) {
  if (screen.open && screen.window_id == window_id) DestroyPresenter();
}

void ClearBackBuffer(Color colour) {
  if (Surface* target = BlitTargetSurface()) {
    FillPixels(target->pixels.data(), target->pixels.size(), colour & 0x00FFFFFF);
  }
}

void PresentFrame() {
  SelectBlitTarget(kAuto);
  if (!screen.open) return;
  WaitForFrameSlot();
  ShowBackBuffer();
}

int32_t PresentWaitsForVsync() { return screen.open && screen.vsync ? 1 : 0; }

FramePlace FitFrame(int32_t output_width, int32_t output_height, int32_t frame_width,
                    int32_t frame_height) {
  if (output_width < 1 || output_height < 1 || frame_width < 1 || frame_height < 1) {
    return {0, 0, 0, 0, false};
  }
  const int64_t whole = std::min(output_width / frame_width, output_height / frame_height);
  int64_t width = 0;
  int64_t height = 0;
  if (whole >= 2) {
    width = whole * frame_width;
    height = whole * frame_height;
  } else if (int64_t{output_width} * frame_height <= int64_t{output_height} * frame_width) {
    width = output_width;  // the width is the limit
    height = (int64_t{output_width} * frame_height + frame_width / 2) / frame_width;
  } else {
    height = output_height;
    width = (int64_t{output_height} * frame_width + frame_height / 2) / frame_height;
  }
  const bool filtered = whole < 2 && !(width == frame_width && height == frame_height);
  return {static_cast<int32_t>((output_width - width) / 2),
          static_cast<int32_t>((output_height - height) / 2), static_cast<int32_t>(width),
          static_cast<int32_t>(height), filtered};
}

const uint32_t* BackBufferPixels() {
  return screen.open ? screen.back_buffer.pixels.data() : nullptr;
}

int32_t BackBufferWidth() { return screen.open ? screen.back_buffer.width : 0; }

int32_t BackBufferHeight() { return screen.open ? screen.back_buffer.height : 0; }

bool WriteBackBufferPng(const char* path) {
  return screen.open && WritePng(path, screen.back_buffer);
}

Surface* BackBufferSurface() { return screen.open ? &screen.back_buffer : nullptr; }
