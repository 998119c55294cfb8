#include "tools/xmplay_status.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace {

constexpr double kBarFloorDb = -48;  // an empty bar; a full one is 0 dB (32768)

// A bar of `cells` on a decibel scale, so that a quiet passage still shows.
std::string Bar(uint32_t level, int cells) {
  int lit = 0;
  if (level > 0) {
    const double db = 20 * std::log10(level / 32768.0);
    lit = static_cast<int>(std::lround((db - kBarFloorDb) / -kBarFloorDb * cells));
    lit = std::clamp(lit, 0, cells);
  }
  return std::string(static_cast<size_t>(lit), '#') + std::string(static_cast<size_t>(cells - lit), '.');
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// One part of the line in its forms, longest first; "" leaves it out.
struct Part {
  std::vector<std::string> forms;
  size_t form = 0;  // the form in use
};

enum PartIndex { PAUSE, TITLE, PLACE, TIME, POSITION, TEMPO, LEVELS, VOLUME, PART_COUNT };

// The steps that make the line shorter, in the order they are taken: each
// moves one part to its next shorter form.
constexpr PartIndex kShrinkSteps[] = {
    LEVELS, POSITION, TEMPO, VOLUME, PLACE, TIME, LEVELS,  // short forms, bars of 6
    TITLE, LEVELS, PAUSE, TITLE, LEVELS,                    // one bar for both sides
    VOLUME, TITLE, TEMPO, LEVELS, POSITION, POSITION, TIME,
};

std::string Join(const Part (&parts)[PART_COUNT]) {
  std::string line;
  for (const Part& part : parts) {
    const std::string& text = part.forms[part.form];
    if (text.empty()) continue;
    if (!line.empty()) line += "  ";
    line += text;
  }
  return line;
}

std::string Shortened(const std::string& text, size_t length) {
  if (text.size() <= length) return text;
  return text.substr(0, length - 1) + "~";
}

}  // namespace

std::string ClockText(int64_t frames, bool tenths) {
  const int64_t t = std::max<int64_t>(0, frames) * 10 / 48000;
  const long long hours = t / 36000, minutes = t / 600 % 60, seconds = t / 10 % 60, tenth = t % 10;
  std::string text = hours > 0 ? Format("%lld:%02lld:%02lld", hours, minutes, seconds)
                               : Format("%lld:%02lld", minutes, seconds);
  if (tenths) text += Format(".%lld", tenth);
  return text;
}

std::string StatusLine(const PlayStatus& s, int width) {
  const std::string total_long = s.total_known ? ClockText(s.total_frames) : "?";
  const std::string total_short = s.total_known ? ClockText(s.total_frames, false) : "?";
  const uint32_t peak = std::max(s.level_left, s.level_right);
  Part parts[PART_COUNT];
  parts[PAUSE].forms = {s.paused ? "[paused]" : "", s.paused ? "||" : ""};
  parts[TITLE].forms = {Shortened(s.title, 24), Shortened(s.title, 16), Shortened(s.title, 10), ""};
  parts[PLACE].forms = {s.file_count > 1 ? Format("[%d/%d]", s.file_index, s.file_count) : "", ""};
  parts[TIME].forms = {ClockText(s.elapsed_frames) + " / " + total_long,
                       ClockText(s.elapsed_frames, false) + "/" + total_short,
                       ClockText(s.elapsed_frames, false)};
  parts[POSITION].forms = {Format("order %u/%u pattern %u row %u", s.order, s.orders, s.pattern, s.row),
                           Format("o%u/%u p%u r%u", s.order, s.orders, s.pattern, s.row),
                           Format("o%u/%u", s.order, s.orders), ""};
  parts[TEMPO].forms = {Format("speed %u bpm %u", s.speed, s.bpm), Format("%u/%u", s.speed, s.bpm), ""};
  parts[LEVELS].forms = {"L[" + Bar(s.level_left, 16) + "] R[" + Bar(s.level_right, 16) + "]",
                         "L[" + Bar(s.level_left, 10) + "] R[" + Bar(s.level_right, 10) + "]",
                         "L[" + Bar(s.level_left, 6) + "] R[" + Bar(s.level_right, 6) + "]",
                         "[" + Bar(peak, 8) + "]", "[" + Bar(peak, 4) + "]", ""};
  // Full volume is the normal case and shows nothing.
  const std::string volume = s.muted ? "mute" : s.volume_db < 0 ? Format("%ddB", s.volume_db) : "";
  parts[VOLUME].forms = {volume.empty() ? "" : "vol " + volume, volume, ""};

  const size_t limit = static_cast<size_t>(std::max(1, width) - 1);
  std::string line = Join(parts);
  for (PartIndex step : kShrinkSteps) {
    if (line.size() <= limit) break;
    Part& part = parts[step];
    if (part.form + 1 < part.forms.size()) ++part.form;
    line = Join(parts);
  }
  if (line.size() > limit) line.resize(limit);
  return line;
}
