// The demo's thirteen effects as it sets them up: one function per role in
// the composition (named as the DemoState field that holds the effect),
// returning the parameter record RunDemo passes to Setup. Tests start from
// the same records, so they check the effects the demo really shows.
// Every record is filled anew on each call; the strings are static.
#pragma once

#include "app/effects/caption_line.h"
#include "app/effects/glow_field.h"
#include "app/effects/gradient_bars.h"
#include "app/effects/mask_bar.h"
#include "app/effects/pulse_rotor.h"
#include "app/effects/sine_title.h"
#include "app/effects/text_scroller.h"
#include "app/effects/vu_rotor.h"
#include "platform/types.h"

// The colour every frame is cleared to and the gradient bars' covers wear.
inline constexpr Color kDemoBackground = 0x330000;  // dark blue

SineTitleParams UpperTitleParams();     // "Xantorel-Quibbly" from the font strip, base y 200
SineTitleParams YearLineParams();       // "- 2007 -", a flatter sine, base y 280
GradientBarsParams UpperBarsParams();   // band at y 60, a step every 10 ms
GradientBarsParams LowerBarsParams();   // band at y 410, a step every 20 ms
GlowFieldParams BallFieldParams();      // 400 balls over rows 85..395
MaskBarParams UpperBandParams();        // rows 0..59
MaskBarParams LowerBandParams();        // rows 425..479
// The scrollers' steps are due every 5 and 10 ms, but a timed step is taken
// at most every second Update: at 61 frames per second both step every
// second frame, at the same speed.
TextScrollerParams UpperScrollerParams();  // greetings at y 15, Fixedsys 22, a step due every 5 ms
TextScrollerParams LowerScrollerParams();  // thanks at y 435, a step due every 10 ms
PulseRotorParams CentreRotorParams();   // centred on the screen
// The credits caption at (10, 390) in Arial 8; `text` is read only by Setup.
CaptionLineParams CreditsCaptionParams(const char* text);
VuRotorParams LeftMeterParams();        // centred at (120, 240)
VuRotorParams RightMeterParams();       // centred at (520, 240)
