// The platform in a real window (run by platform_window_e2e.sh under Xvfb):
// opens the demo's window and screen, presents a known frame over and over
// and reports on stdout what PollWindowEvent gives, until a close request.
//
//   platform_window_e2e          the window test
//   platform_window_e2e --box    shows one message box and reports when
//                                it was dismissed
//
// Lines written: "vsync N" (1 when presents wait for the display's vertical
// blank) and "ready" once the frame has been presented, "fullscreen N"
// whenever that changes (F11, Alt+Enter), "event 13101 shortcut N" for each
// shortcut, "event 16" for the close request, "box dismissed". Exit code 0;
// 1 when something failed or after 60 s.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/surface.h"

namespace {

// The known frame: dark blue background, an opaque red box blitted at
// (20, 30), and a 64x64 quad of a green texture added at (300, 200).
void DrawKnownFrame(Handle box, Handle quad) {
  ClearBackBuffer(0x330000);
  BlitSprite(box, 20, 30);
  BeginQuadPass();
  SetQuadFiltering(1);
  SetQuadBlend(BLEND_SRC_ALPHA, BLEND_ONE);
  DrawQuad(quad, 300, 200, 255);
  EndQuadPass();
}

int Fail(const char* what) {
  std::printf("failed: %s\n", what);
  std::fflush(stdout);
  EndPlatformServices();
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  InitPlatformServices();
  if (argc > 1 && std::strcmp(argv[1], "--box") == 0) {
    ShowMessageBox("Fehler", "Es konnte kein Fenster ge\xC3\xB6" "ffnet werden. Arbeitsspeicher zu knapp ?", 0);
    std::printf("box dismissed\n");
    EndPlatformServices();
    return 0;
  }
  if (InitSpriteSystem() == 0 || InitQuadSystem() == 0) return Fail("display services");
  const Handle window = OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", 0xC80001);
  if (window == 0) return Fail("window");
  // Twice: the second screen replaces the first, and must not repeat what
  // stderr was told about vsync.
  for (int screen = 0; screen < 2; ++screen) {
    if (OpenScreenInWindow(NativeWindowOf(window), 0, 0, 640, 480, 0, 0, 0) == 0) {
      return Fail("screen");
    }
  }
  AddKeyShortcut(window, 27, 0);
  AddKeyShortcut(window, 80, 1);

  const Handle box = MakeSprite(kAuto, 100, 50, 0);
  SelectBlitTarget(box);
  ClearBackBuffer(0x0000FF);  // red
  SelectBlitTarget(kAuto);
  const Handle texture = MakeSprite(kAuto, 16, 16, SPRITE_TEXTURE);
  for (uint32_t& texel : SpriteSurface(texture)->pixels) texel = 0x00C000;
  const Handle quad = MakeQuad(kAuto, texture);
  SizeQuad(quad, 64, 64);

  int exit_code = 1;
  bool ready = false;
  int32_t fullscreen = 0;
  const int32_t start = TickMillis();
  for (int frame = 0; TickMillis() - start < 60000; ++frame) {
    const int32_t event = PollWindowEvent();
    if (event == kEventClose) {
      std::printf("event 16\n");
      exit_code = 0;
      break;
    }
    if (event == kEventShortcut) {
      std::printf("event 13101 shortcut %d\n", ShortcutEventId());
      std::fflush(stdout);
      continue;
    }
    if (WindowIsFullscreen(window) != fullscreen) {
      fullscreen = WindowIsFullscreen(window);
      std::printf("fullscreen %d\n", fullscreen);
      std::fflush(stdout);
    }
    DrawKnownFrame(box, quad);
    PresentFrame();
    if (!ready && frame >= 10) {
      ready = true;
      std::printf("vsync %d\nready\n", PresentWaitsForVsync());
      std::fflush(stdout);
    }
    SleepMillis(5);
  }
  std::fflush(stdout);
  CloseScreenArea();
  CloseMainWindow(window);
  EndPlatformServices();
  return exit_code;
}
