/*
 * Builds one parameter record per demo role, each starting from a value-initialised record with
 * its kind header set. Each variant copies its base record and overwrites only the fields that
 * differ. A change to a base, such as its step interval or width, therefore also reaches its
 * variant unless the variant sets that field itself.
 */
#include "app/demo_effects.h"

#include "assets/assets.h"

namespace {

constexpr Color kTextColour = 0xC30204;  // r 4, g 2, b 195
constexpr Color kBarColour1 = 0xFF0000;  // blue
constexpr Color kBarColour2 = 0x5A187E;  // r 126, g 24, b 90
constexpr float kTitleSine = 0.02f;
// The year line uses half the title's factor.
constexpr float kYearSine = 0.01f;

}  // namespace

SineTitleParams UpperTitleParams() {
  SineTitleParams p{};
  p.font_strip = font_strip_png;
  p.font_strip_size = font_strip_png_size;
  p.text = "Xantorel-Quibbly";
  p.cell_size = 40;
  p.step_interval = 10;
  p.sine_factor = kTitleSine;
  p.x_offset = -100;
  p.base_y = 200;
  p.screen_width = 640;
  return p;
}

SineTitleParams YearLineParams() {
  // Starts from the title record, so the font strip, the 40-pixel cells, the 10 ms steps and the
  // 640 width carry over.
  SineTitleParams p = UpperTitleParams();
  p.text = "- 2007 -";
  p.sine_factor = kYearSine;
  p.x_offset = 70;
  p.base_y = 280;
  return p;
}

GradientBarsParams UpperBarsParams() {
  GradientBarsParams p{};
  p.colour1 = kBarColour1;
  p.colour2 = kBarColour2;
  p.step_interval = 10;
  p.x = 0;
  // With y 60 and height 15, the bars scroll between covers drawn at rows 45 and 75, so the
  // gradient shows only in rows 60..74.
  p.y = 60;
  p.width = 640;
  p.height = 15;
  p.background = kDemoBackground;
  return p;
}

GradientBarsParams LowerBarsParams() {
  // Keeps the colours, width, height and background; its covers land at rows 395 and 425.
  GradientBarsParams p = UpperBarsParams();
  p.step_interval = 20;
  p.y = 410;
  return p;
}

GlowFieldParams BallFieldParams() {
  GlowFieldParams p{};
  p.ball_count = 400;
  p.step_interval = 10;
  p.x_origin = 0;
  p.y_origin = 85;
  p.x_range = 640;
  p.y_range = 310;
  return p;
}

MaskBarParams UpperBandParams() {
  MaskBarParams p{};
  p.x = 0;
  p.y = 0;
  p.width = 640;
  p.height = 60;
  return p;
}

MaskBarParams LowerBandParams() {
  MaskBarParams p = UpperBandParams();
  // With height 55 the band covers rows 425..479, ending at the 480-row window's bottom edge.
  p.y = 425;
  p.height = 55;
  return p;
}

TextScrollerParams UpperScrollerParams() {
  TextScrollerParams p{};
  p.text = ".... Greetings to the best community of the world wide web ....";
  p.x = 0;
  p.y = 15;
  p.colour = kTextColour;
  p.font_name = "Fixedsys";
  p.font_size = 22;
  p.step_interval = 5;
  return p;
}

TextScrollerParams LowerScrollerParams() {
  TextScrollerParams p = UpperScrollerParams();
  p.text = ".... Xantorel-Quibbly 2007 - Thanks to the moderators & users for their faithfulness....";
  p.y = 435;
  p.step_interval = 10;
  return p;
}

PulseRotorParams CentreRotorParams() {
  PulseRotorParams p{};
  p.centre_x = 320;
  p.centre_y = 240;
  p.step_interval = 10;
  return p;
}

CaptionLineParams CreditsCaptionParams(const char* text) {
  CaptionLineParams p{};
  p.text = text;
  p.x = 10;
  p.y = 390;
  p.colour = kTextColour;
  p.font_name = "Arial";
  p.font_size = 8;
  return p;
}

VuRotorParams LeftMeterParams() {
  VuRotorParams p{};
  p.centre_x = 120;
  p.centre_y = 240;
  return p;
}

VuRotorParams RightMeterParams() {
  // The centres 120 and 520 lie 200 pixels either side of the rotor's centre x of 320.
  VuRotorParams p = LeftMeterParams();
  p.centre_x = 520;
  return p;
}
