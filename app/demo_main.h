// The demo's main routine: start-up, main loop, one frame, shutdown.
//
// RunDemo initialises the platform with the program's icon, opens the 640x480
// window "DEMO" with its screen, registers Escape (shortcut 0) and P
// (shortcut 1; F11 and Alt+Enter, fullscreen, are the platform's), creates the
// thirteen effects in their fixed order, starts the embedded module and then
// polls one window event per pass: a close request or Escape ends it, P
// pauses or resumes music and animation (then the loop rests 500 ms), and
// every other pass draws one frame. A start-up failure is answered by its
// German message box captioned "Fehler" (with no display at all, where the
// platform refuses to start rather than run unseen, the message goes to
// stderr). Every path ends with the player
// stopped and the platform's clean-ups run, and returns exit code 0.
//
// The player is reached only through a DemoPlayer table, so tests can run
// the real start-up, frames and shutdown with a scripted player; the
// platform's own seams (clock, faults, scripted input, message-box hook)
// do the rest. Main thread only.
#pragma once

#include <cstdint>

#include "app/effect_object.h"
#include "platform/types.h"

// The player operations the demo uses.
struct DemoPlayer {
  // StartModule(source, length, flags): nonzero when the song plays; a null
  // source stops whatever plays and returns 0.
  int (*start)(const void* source, uint32_t length, uint32_t flags);
  void (*pause)();       // PauseModule
  void (*resume)();      // ResumeModule
  uint32_t (*levels)();  // ModuleLevels: left level << 16 | right level, each 0..32768
  int (*stop)();         // StopModule: harmless when nothing plays; returns 0
};

// The main program's state. All of it is zero before start-up.
struct DemoState {
  Handle window;                   // the "DEMO" window
  EffectObject* upper_title;       // SineTitle "Xantorel-Quibbly"
  EffectObject* year_line;         // SineTitle "- 2007 -"
  EffectObject* upper_bars;        // GradientBars at y 60
  EffectObject* lower_bars;        // GradientBars at y 410
  EffectObject* ball_field;        // GlowField
  EffectObject* upper_band;        // MaskBar rows 0..59
  EffectObject* lower_band;        // MaskBar rows 425..479
  EffectObject* upper_scroller;    // TextScroller at y 15
  EffectObject* lower_scroller;    // TextScroller at y 435
  EffectObject* centre_rotor;      // PulseRotor
  EffectObject* credits_caption;   // CaptionLine
  EffectObject* left_meter;        // VuRotor at x 120
  EffectObject* right_meter;       // VuRotor at x 520
  EffectRegistry registry;         // every effect in creation order
  uint8_t running;                 // 1 running, 0 paused
  uint32_t level_word;             // ModuleLevels of the current frame
  int32_t left_meter_value;        // (level word >> 16, arithmetic) / 50
  int32_t right_meter_value;       // (level word & 0xFFFF) / 50
  char credits[66];                // 65 spaces, then the decoded credits line and its terminator
};

// Optional test hook: called at the end of every frame drawn, with the state.
struct DemoHooks {
  void (*after_frame)(DemoState& state, void* context);
  void* context;
};

// The German start-up failure messages (UTF-8), caption "Fehler".
inline constexpr const char kFailureCaption[] = "Fehler";
inline constexpr const char kFailureNoDisplay[] =
    "Hast du DirectX installiert und eine 3D fähige Grafikkarte ?";
inline constexpr const char kFailureNoWindow[] =
    "Es konnte kein Fenster geöffnet werden. Arbeitsspeicher zu knapp ?";
inline constexpr const char kFailureNoScreen[] = "Es konnte kein DirectX Bildschirm geöffnet werden.";
inline constexpr const char kFailureNoSound[] =
    "Das MS-Window Soundsystem konnte nicht initialisiert werden.";

// Runs the whole program on `player`; returns the exit code, always 0.
int RunDemo(const DemoPlayer& player, const DemoHooks* hooks = nullptr);

// The meter values of a level word: each half divided by 50, the left half
// taken by an arithmetic shift (so 0x8000 there gives -655).
int32_t LeftMeterValue(uint32_t level_word);
int32_t RightMeterValue(uint32_t level_word);
