#include "app/demo_main.h"

#include <cstring>

#include "app/demo_effects.h"
#include "assets/assets.h"
#include "platform/platform.h"
#include "player/module_source.h"

namespace {

constexpr uint32_t kWindowFlags = WINDOW_TITLE_BAR | WINDOW_SYSTEM_MENU | WINDOW_CENTRED;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeyP = 80;
constexpr int32_t kShortcutQuit = 0;
constexpr int32_t kShortcutPause = 1;

// Creates one effect, sets it up and appends it to the registry; the
// result of Setup is not looked at (a failed effect is simply not drawn).
template <typename Params>
EffectObject* Create(DemoState& state, EffectObject* (*construct)(), const Params& params) {
  EffectObject* object = construct();
  SetupEffect(object, params);
  AppendEffect(state.registry, object);
  return object;
}

// Creation order is registry order and destruction order.
void CreateEffects(DemoState& state) {
  state.upper_title = Create(state, NewSineTitle, UpperTitleParams());
  state.year_line = Create(state, NewSineTitle, YearLineParams());
  state.upper_bars = Create(state, NewGradientBars, UpperBarsParams());
  state.lower_bars = Create(state, NewGradientBars, LowerBarsParams());
  state.ball_field = Create(state, NewGlowField, BallFieldParams());
  state.upper_band = Create(state, NewMaskBar, UpperBandParams());
  state.lower_band = Create(state, NewMaskBar, LowerBandParams());
  state.upper_scroller = Create(state, NewTextScroller, UpperScrollerParams());
  state.lower_scroller = Create(state, NewTextScroller, LowerScrollerParams());
  state.centre_rotor = Create(state, NewPulseRotor, CentreRotorParams());

  // The credits line is kept only as Base64; the length passed counts the
  // stored text's terminating zero, which decodes to nothing.
  std::memset(state.credits, ' ', sizeof state.credits - 1);
  state.credits[sizeof state.credits - 1] = '\0';
  DecodeBase64(reinterpret_cast<const char*>(credits_b64),
               static_cast<int32_t>(credits_b64_size + 1), state.credits,
               static_cast<int32_t>(sizeof state.credits - 1));
  state.credits_caption = Create(state, NewCaptionLine, CreditsCaptionParams(state.credits));

  state.left_meter = Create(state, NewVuRotor, LeftMeterParams());
  state.right_meter = Create(state, NewVuRotor, RightMeterParams());
}

void DrawFrame(DemoState& state, const DemoPlayer& player) {
  state.level_word = player.levels();
  state.left_meter_value = LeftMeterValue(state.level_word);
  state.right_meter_value = RightMeterValue(state.level_word);
  ClearBackBuffer(kDemoBackground);
  BeginQuadPass();
  SetQuadFiltering(1);
  SetQuadBlend(BLEND_SRC_ALPHA, BLEND_ONE);

  // Painting order: later effects draw over earlier ones.
  const int32_t running = state.running;
  UpdateEffect(state.upper_bars, running);
  UpdateEffect(state.lower_bars, running);
  UpdateEffect(state.left_meter, state.left_meter_value);
  UpdateEffect(state.right_meter, state.right_meter_value);
  UpdateEffect(state.centre_rotor, running);
  UpdateEffect(state.ball_field, running);
  UpdateEffect(state.upper_title, running);
  UpdateEffect(state.year_line, running);
  UpdateEffect(state.upper_band, 0);
  UpdateEffect(state.lower_band, 0);
  UpdateEffect(state.upper_scroller, running);
  UpdateEffect(state.lower_scroller, running);
  UpdateEffect(state.credits_caption, 0);

  EndQuadPass();
  PresentFrame();
  SleepMillis(5);
}

// Polls and draws until a close request or Escape.
void MainLoop(DemoState& state, const DemoPlayer& player, const DemoHooks* hooks) {
  for (;;) {
    const int32_t event = PollWindowEvent();
    if (event == kEventClose) return;
    if (event == kEventShortcut) {
      const int32_t shortcut = ShortcutEventId();
      if (shortcut == kShortcutQuit) return;
      if (shortcut == kShortcutPause) {
        if (state.running == 0) {
          state.running = 1;
          player.resume();
        } else {
          state.running = 0;
          player.pause();
        }
        SleepMillis(500);
      }
      continue;
    }
    DrawFrame(state, player);
    if (hooks && hooks->after_frame) hooks->after_frame(state, hooks->context);
  }
}

void ShowFailure(const char* text) { ShowMessageBox(kFailureCaption, text, 0); }

// The clean-ups every path ends with. Returns the exit code. Effects still
// alive (after a failed StartModule) lose their platform objects with the
// clean-ups; only their memory is left, and it goes with the program's:
// their Destroy then finds nothing else to release.
int EndOfProgram(DemoState& state, const DemoPlayer& player, bool effects_alive = false) {
  player.stop();
  EndPlatformServices();
  if (effects_alive) DestroyAllEffects(state.registry);
  ReleaseRegistry(state.registry);
  return 0;
}

}  // namespace

int32_t LeftMeterValue(uint32_t level_word) {
  return (static_cast<int32_t>(level_word) >> 16) / 50;
}

int32_t RightMeterValue(uint32_t level_word) {
  return static_cast<int32_t>(level_word & 0xFFFF) / 50;
}

int RunDemo(const DemoPlayer& player, const DemoHooks* hooks) {
  DemoState state{};
  InitPlatformServices();
  SetProgramIcon(icon_png, static_cast<int32_t>(icon_png_size));  // every window wears it
  state.running = 1;
  MakeRegistry(state.registry);

  if (InitSpriteSystem() == 0 || InitQuadSystem() == 0) {
    ShowFailure(kFailureNoDisplay);
    return EndOfProgram(state, player);
  }
  state.window = OpenMainWindow(kAuto, 0, 0, 640, 480, "DEMO", kWindowFlags);
  if (state.window == 0) {
    ShowFailure(kFailureNoWindow);
    return EndOfProgram(state, player);
  }
  if (OpenScreenInWindow(NativeWindowOf(state.window), 0, 0, 640, 480, 0, 0, 0) == 0) {
    ShowFailure(kFailureNoScreen);
    return EndOfProgram(state, player);
  }
  AddKeyShortcut(state.window, kKeyEscape, kShortcutQuit);
  AddKeyShortcut(state.window, kKeyP, kShortcutPause);
  CreateEffects(state);

  if (player.start(music_xm, static_cast<uint32_t>(music_xm_size), SOURCE_MEMORY) == 0) {
    // The screen goes first, with every sprite, so the message stands over
    // an empty window; the window and the effects' quads go with the
    // clean-ups, the effects' memory last.
    CloseScreenArea();
    ShowFailure(kFailureNoSound);
    return EndOfProgram(state, player, true);
  }

  MainLoop(state, player, hooks);

  player.start(nullptr, 0, 0);  // the music stops first
  DestroyAllEffects(state.registry);
  CloseScreenArea();
  CloseMainWindow(state.window);
  return EndOfProgram(state, player);
}
