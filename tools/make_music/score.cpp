/*
 * Compiles the score text into an XM module in two passes. Parse reads the text line by line into
 * a Score of channel, phrase and pattern definitions: it parses phrase cells at once and keeps
 * each pattern's channel lines as raw items. CompilePattern then lays the phrases and echoes into
 * a 64-cell column per channel, applies gain, panning and the early break, and copies the columns
 * into the pattern grid. CompileScore checks the limits, fills the module header and resolves the
 * order list by pattern name. Each fault is thrown through Fail and caught only in CompileScore,
 * which turns the first one into the error text.
 */
#include "tools/make_music/score.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <sstream>

namespace {

// Also bounds phrase lengths, row numbers, rests, repeat counts and echo delays.
constexpr int kRows = 64;  // every pattern of the module has 64 rows

struct Fault {
  int line;
  std::string message;
};

struct Phrase {
  int rows = 0;                // length in rows
  std::vector<XmCell> cells;   // one per row
  int line = 0;                // where it was defined
};

// One `CHANNEL: ITEM ...` line of a pattern, kept unparsed until CompilePattern: the channel name
// without its colon, and the words after it.
struct ChannelLine {
  std::string channel;
  std::vector<std::string> items;
  int line = 0;
};

struct PatternDef {
  std::string name;
  int length = kRows;  // rows played before the break
  int gain = 100;      // percent applied to every volume of the pattern, after the channel's
  std::vector<ChannelLine> channels;
  int line = 0;
};

struct ChannelDef {
  std::string name;
  std::optional<uint8_t> pan;  // panning for every note with an instrument
  int gain = 100;              // percent applied to every volume of the channel
};

// Everything Parse collects. Phrases are keyed by name and looked up when items are placed, while
// patterns keep their order of definition, which becomes their index in the module.
struct Score {
  std::string title;
  int tempo = 6, bpm = 125, restart = 0;
  std::vector<ChannelDef> channels;
  std::map<std::string, Phrase> phrases;
  std::vector<PatternDef> patterns;
  std::vector<std::pair<std::string, int>> orders;  // pattern name, line
};

// Every parse and compile fault leaves through this throw, and nothing catches it before
// CompileScore, so the first fault ends compilation.
[[noreturn]] void Fail(int line, const std::string& message) { throw Fault{line, message}; }

// Whitespace-separated words; runs of blanks yield no empty words, so every word has at least one
// character.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Name rule for channels, phrases and patterns: a letter or underscore, then letters, digits or
// underscores, matching what PlaceItems reads as a phrase name.
bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char c : s) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

// Accepts only 1 to 6 plain decimal digits, so there is no sign and std::stoi stays within 999999;
// then it checks the inclusive range. `what` names the field in the message.
int Number(const std::string& s, int line, int low, int high, const char* what) {
  if (s.empty() || s.size() > 6) Fail(line, std::string("bad ") + what + ": " + s);
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) Fail(line, std::string("bad ") + what + ": " + s);
  }
  int n = std::stoi(s);
  if (n < low || n > high) {
    Fail(line, std::string(what) + " " + s + " is not " + std::to_string(low) + ".." + std::to_string(high));
  }
  return n;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Two hex digits starting at `at`, as 0..255, or -1 if either is not hex; the caller must make
// sure both characters exist.
int Hex2(const std::string& s, size_t at) {
  int high = HexDigit(s[at]), low = HexDigit(s[at + 1]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

// Maps note text to the XM note byte: 0 for no note, 97 for key-off, else octave*12 + semitone +
// 1. So C-0 is 1, C-4 is 49 and B-7 is 96.
uint8_t ParseNote(const std::string& s, int line) {
  if (s == "...") return 0;
  if (s == "off" || s == "===") return 97;
  static const char* kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (s.size() == 3 && std::isdigit(static_cast<unsigned char>(s[2]))) {
    for (int i = 0; i < 12; ++i) {
      if (s.compare(0, 2, kNames[i]) == 0) {
        int note = (s[2] - '0') * 12 + i + 1;
        // C-8 and above give 97 or more and fall through to the fault.
        if (note <= 96) return static_cast<uint8_t>(note);
      }
    }
  }
  Fail(line, "bad note: " + s + " (C-0..B-7, C#4, off or ...)");
}

// A set volume 00..40 becomes 0x10 + value, so 40 gives 0x50. Otherwise the first character picks
// a command nibble and the second hex digit is its argument: `+3` gives 0x73 and `P8` gives 0xC8.
uint8_t ParseVolume(const std::string& s, int line) {
  if (s == "..") return 0;
  if (s.size() == 2) {
    int value = Hex2(s, 0);
    if (value >= 0) {
      if (value > 0x40) Fail(line, "volume " + s + " is above 40");
      return static_cast<uint8_t>(0x10 + value);
    }
    // Hex2 failed, so the pair is read as a command letter plus a hex digit; a first character
    // outside the command letters faults.
    int y = HexDigit(s[1]);
    const std::string kCommands = "-+_^SVPLRM";
    const uint8_t kBase[10] = {0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0};
    size_t at = kCommands.find(s[0]);
    if (y >= 0 && at != std::string::npos) return static_cast<uint8_t>(kBase[at] + y);
  }
  Fail(line, "bad volume column: " + s);
}

// An effect character 0..9 or upper-case A..Z gives effect 0..35, and two hex digits give the
// parameter: `A0F` sets effect 10 with param 0x0F. Lower-case letters fault, and `...` leaves the
// cell's zero effect.
void ParseEffect(const std::string& s, int line, XmCell& cell) {
  if (s == "...") return;
  if (s.size() == 3) {
    char c = s[0];
    int effect = -1;
    if (c >= '0' && c <= '9') effect = c - '0';
    if (c >= 'A' && c <= 'Z') effect = c - 'A' + 10;
    int param = Hex2(s, 1);
    if (effect >= 0 && param >= 0) {
      cell.effect = static_cast<uint8_t>(effect);
      cell.param = static_cast<uint8_t>(param);
      return;
    }
  }
  Fail(line, "bad effect: " + s);
}

// Returns the 1-based instrument number. A name match wins first, then a decimal number in
// 1..count; `..` gives 0, meaning no instrument.
uint8_t ParseInstrument(const std::string& s, int line, const std::vector<XmInstrument>& instruments) {
  if (s == "..") return 0;
  for (size_t i = 0; i < instruments.size(); ++i) {
    if (instruments[i].name == s) return static_cast<uint8_t>(i + 1);
  }
  if (!s.empty() && std::isdigit(static_cast<unsigned char>(s[0]))) {
    return static_cast<uint8_t>(Number(s, line, 1, static_cast<int>(instruments.size()), "instrument"));
  }
  Fail(line, "unknown instrument: " + s);
}

// ROW, FIRST-LAST or FIRST-LAST/STEP (decimal): the rows a phrase line fills.
std::vector<int> ParseRows(const std::string& s, int line) {
  // For example, `0-15/4` gives rows 0, 4, 8 and 12, and a lone `7` gives {7}. The last row stops
  // at the slash when there is one.
  size_t dash = s.find('-'), slash = s.find('/');
  if (dash == std::string::npos) return {Number(s, line, 0, kRows - 1, "row")};
  int first = Number(s.substr(0, dash), line, 0, kRows - 1, "row");
  int last = Number(s.substr(dash + 1, slash == std::string::npos ? std::string::npos : slash - dash - 1), line, 0,
                    kRows - 1, "row");
  int step = slash == std::string::npos ? 1 : Number(s.substr(slash + 1), line, 1, kRows, "row step");
  if (last < first) Fail(line, "row range " + s + " runs backwards");
  std::vector<int> rows;
  for (int r = first; r <= last; r += step) rows.push_back(r);
  return rows;
}

// Parses one cell line of the current phrase and writes the same cell to every row it names.
// next_row holds the row after the previous line, so a line without ROWS fills the following row,
// and an explicit row before it faults.
void ParsePhraseLine(const std::vector<std::string>& words, int line, const std::vector<XmInstrument>& instruments,
                     Phrase& phrase, int& next_row) {
  size_t at = 0;
  std::vector<int> rows = {next_row};
  // A leading digit marks the ROWS field; note fields start with a letter, '.', 'o' or '='
  // instead.
  if (std::isdigit(static_cast<unsigned char>(words[0][0]))) {
    rows = ParseRows(words[0], line);
    at = 1;
  }
  // ParseRows yields ascending rows, so checking the first against next_row and the last against
  // the phrase length covers all of them.
  if (rows.front() < next_row) Fail(line, "row " + std::to_string(rows.front()) + " is not after the previous row");
  if (rows.back() >= phrase.rows) {
    Fail(line, "row " + std::to_string(rows.back()) + " is beyond the phrase's " + std::to_string(phrase.rows) +
                   " rows");
  }
  // With rows given, the cell fields start at words[1]; from one to four fields are allowed.
  if (words.size() < at + 1 || words.size() > at + 4) Fail(line, "a cell is NOTE [INS [VOL [EFF]]]");
  XmCell cell;
  cell.note = ParseNote(words[at], line);
  if (words.size() > at + 1) cell.instrument = ParseInstrument(words[at + 1], line, instruments);
  if (words.size() > at + 2) cell.volume = ParseVolume(words[at + 2], line);
  if (words.size() > at + 3) ParseEffect(words[at + 3], line, cell);
  // Earlier lines are never overwritten, since every row here is at or after next_row.
  for (int row : rows) phrase.cells[row] = cell;
  next_row = rows.back() + 1;
}

// Cuts the line at a comment; a '#' inside double quotes or inside a word is kept.
std::string StripComment(const std::string& line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    // Each quote toggles the quoted state, so a '#' between a pair of quotes stays in the title
    // text.
    if (line[i] == '"') quoted = !quoted;
    // '#' opens a comment at the start of a line or after a blank; in C#4 it is a sharp.
    bool starts_word = i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]));
    if (line[i] == '#' && !quoted && starts_word) return line.substr(0, i);
  }
  return line;
}

// A single pass over the lines. Each statement keyword closes any open phrase or pattern body; a
// line without a keyword is a cell line of the open phrase or a channel line of the open pattern,
// and otherwise it faults.
Score Parse(const std::string& text, const std::vector<XmInstrument>& instruments) {
  Score score;
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  // Points into the map, whose nodes stay in place as more phrases are added.
  Phrase* phrase = nullptr;      // the phrase whose cells follow
  // Points at the vector's last element; it is re-pointed right after the only push_back that
  // could move it.
  PatternDef* pattern = nullptr;  // the pattern whose channel lines follow
  int next_row = 0;
  while (std::getline(in, raw)) {
    ++line;
    std::string body = StripComment(raw);
    std::vector<std::string> words = Split(body);
    if (words.empty()) continue;
    const std::string& key = words[0];
    if (key == "title") {
      // The title is the text between the first and the last double quote on the line; `close ==
      // open` means there is only one quote.
      size_t open = body.find('"'), close = body.rfind('"');
      if (open == std::string::npos || close == open) Fail(line, "title needs a quoted text");
      score.title = body.substr(open + 1, close - open - 1);
      if (score.title.size() > 20) Fail(line, "title is longer than 20 characters");
      phrase = nullptr, pattern = nullptr;
    } else if (key == "tempo" || key == "bpm" || key == "restart") {
      if (words.size() != 2) Fail(line, key + " needs one number");
      if (key == "tempo") score.tempo = Number(words[1], line, 1, 31, "tempo");
      if (key == "bpm") score.bpm = Number(words[1], line, 32, 255, "bpm");
      if (key == "restart") score.restart = Number(words[1], line, 0, 255, "restart");
      phrase = nullptr, pattern = nullptr;
    } else if (key == "channel") {
      // Options come in pairs, so the word count must be even: `channel bass pan 40 gain 80` has
      // six words.
      if (words.size() < 2 || words.size() % 2 != 0) Fail(line, "channel NAME [pan HH] [gain PERCENT]");
      if (!IsName(words[1])) Fail(line, "bad channel name: " + words[1]);
      for (const ChannelDef& c : score.channels) {
        if (c.name == words[1]) Fail(line, "channel " + words[1] + " is defined twice");
      }
      // The order of channel statements gives each channel's index in every pattern.
      ChannelDef def{words[1], std::nullopt};
      for (size_t i = 2; i < words.size(); i += 2) {
        if (words[i] == "pan") {
          int pan = words[i + 1].size() == 2 ? Hex2(words[i + 1], 0) : -1;
          if (pan < 0) Fail(line, "bad pan: " + words[i + 1] + " (two hex digits)");
          def.pan = static_cast<uint8_t>(pan);
        } else if (words[i] == "gain") {
          def.gain = Number(words[i + 1], line, 1, 400, "gain");
        } else {
          Fail(line, "channel NAME [pan HH] [gain PERCENT]");
        }
      }
      score.channels.push_back(def);
      phrase = nullptr, pattern = nullptr;
    } else if (key == "phrase") {
      if (words.size() != 3 || !IsName(words[1])) Fail(line, "phrase NAME ROWS");
      if (score.phrases.count(words[1])) Fail(line, "phrase " + words[1] + " is defined twice");
      // operator[] creates the entry that the cell lines below fill.
      Phrase& p = score.phrases[words[1]];
      p.rows = Number(words[2], line, 1, kRows, "phrase rows");
      // All rows start empty, so rows that no line names stay silent.
      p.cells.assign(p.rows, XmCell{});
      p.line = line;
      phrase = &p, pattern = nullptr, next_row = 0;
    } else if (key == "pattern") {
      const char* usage = "pattern NAME [LENGTH] [gain PERCENT]";
      if (words.size() < 2 || words.size() > 5 || !IsName(words[1])) Fail(line, usage);
      for (const PatternDef& p : score.patterns) {
        if (p.name == words[1]) Fail(line, "pattern " + words[1] + " is defined twice");
      }
      PatternDef p;
      p.name = words[1];
      p.line = line;
      size_t at = 2;
      // A second word other than `gain` is the length: `pattern intro gain 80` keeps 64 rows, and
      // `pattern intro 48 gain 80` sets both.
      if (at < words.size() && words[at] != "gain") p.length = Number(words[at++], line, 1, kRows, "pattern length");
      if (at < words.size()) {
        if (words[at] != "gain" || at + 2 != words.size()) Fail(line, usage);
        p.gain = Number(words[at + 1], line, 1, 400, "gain");
      }
      score.patterns.push_back(p);
      pattern = &score.patterns.back(), phrase = nullptr;
    } else if (key == "order") {
      // Names are resolved only in CompileScore, so an order line may name a pattern defined
      // further down.
      for (size_t i = 1; i < words.size(); ++i) score.orders.emplace_back(words[i], line);
      phrase = nullptr, pattern = nullptr;
    } else if (phrase) {
      ParsePhraseLine(words, line, instruments, *phrase, next_row);
    } else if (pattern && key.back() == ':' && key.size() > 1) {
      ChannelLine c{key.substr(0, key.size() - 1), {words.begin() + 1, words.end()}, line};
      for (const ChannelLine& other : pattern->channels) {
        if (other.channel == c.channel) Fail(line, "channel " + c.channel + " is placed twice");
      }
      pattern->channels.push_back(c);
    } else {
      Fail(line, "unexpected: " + key);
    }
  }
  return score;
}

int ChannelIndex(const Score& score, const std::string& name, int line) {
  for (size_t i = 0; i < score.channels.size(); ++i) {
    if (score.channels[i].name == name) return static_cast<int>(i);
  }
  Fail(line, "unknown channel: " + name);
}

// Places the items of one channel line into the column.
void PlaceItems(const Score& score, const ChannelLine& c, int length, std::vector<XmCell>& column) {
  // The row cursor advances by each item's full length, even past rows that the pattern length
  // cuts off. For example, `.4 bass+12*2` with an 8-row phrase fills rows 4..19 with bass an
  // octave up.
  int row = 0;
  for (const std::string& item : c.items) {
    // A rest `.N` skips N rows. Items are never empty, because Split drops blanks.
    if (item[0] == '.') {
      row += Number(item.substr(1), c.line, 1, kRows, "rest");
      continue;
    }
    size_t name_end = 0;
    while (name_end < item.size() && (std::isalnum(static_cast<unsigned char>(item[name_end])) || item[name_end] == '_')) {
      ++name_end;
    }
    std::string name = item.substr(0, name_end);
    std::string rest = item.substr(name_end);
    int transpose = 0, repeat = 1;
    // The repeat count is split off first, so a transposition sits between the name and the `*`.
    size_t star = rest.find('*');
    if (star != std::string::npos) {
      repeat = Number(rest.substr(star + 1), c.line, 1, kRows, "repeat count");
      rest = rest.substr(0, star);
    }
    if (!rest.empty()) {
      if (rest[0] != '+' && rest[0] != '-') Fail(c.line, "bad item: " + item);
      transpose = Number(rest.substr(1), c.line, 0, 95, "transposition") * (rest[0] == '-' ? -1 : 1);
    }
    auto found = score.phrases.find(name);
    if (found == score.phrases.end()) Fail(c.line, "unknown phrase: " + name);
    const Phrase& p = found->second;
    for (int r = 0; r < repeat; ++r) {
      for (int i = 0; i < p.rows; ++i) {
        XmCell cell = p.cells[i];
        if (row + i >= length) {  // a phrase may run past the end where it is empty
          if (cell.note || cell.instrument || cell.volume || cell.effect || cell.param) {
            Fail(c.line, "channel " + c.channel + " runs past the pattern's " + std::to_string(length) + " rows");
          }
          continue;
        }
        // Only real notes move; key-offs (97) and empty notes stay as they are.
        if (cell.note >= 1 && cell.note <= 96 && transpose) {
          int note = cell.note + transpose;
          if (note < 1 || note > 96) Fail(c.line, item + " moves a note out of C-0..B-7");
          cell.note = static_cast<uint8_t>(note);
        }
        column[row + i] = cell;
      }
      row += p.rows;
    }
  }
}

// Scales what sets the cell's volume by `percent`: the volume column's set
// volume, or else the default volume that a note with an instrument starts
// at, and Cxx.
void ScaleVolume(XmCell& cell, int percent, const std::vector<XmInstrument>& instruments) {
  // Rounds to nearest and caps at 64: at 50%, a volume of 48 becomes (2400+50)/100 = 24, and at
  // 150%, 60 becomes 90 and is capped at 64.
  auto scale = [&](int volume) { return std::min(64, (volume * percent + 50) / 100); };
  // A set volume is stored as 0x10..0x50 and is scaled in place; the other column commands are
  // left alone.
  if (cell.volume >= 0x10 && cell.volume <= 0x50) {
    cell.volume = static_cast<uint8_t>(0x10 + scale(cell.volume - 0x10));
  } else if (cell.note >= 1 && cell.note <= 96 && cell.instrument >= 1 && cell.volume == 0) {
    cell.volume = static_cast<uint8_t>(0x10 + scale(instruments[cell.instrument - 1].samples[0].volume));
  }
  // Cxx sets the volume too and is scaled the same way.
  if (cell.effect == 0xC) cell.param = static_cast<uint8_t>(scale(cell.param));
}

// Cleared from echoed cells: Bxx jumps, Dxx breaks, Fxx speed changes, 8xx panning, and the E
// subcommands with high nibble 6, E or 8.
bool IsFlowEffect(const XmCell& c) {
  return c.effect == 0xB || c.effect == 0xD || c.effect == 0xF || c.effect == 0x8 ||
         (c.effect == 0xE && ((c.param >> 4) == 0x6 || (c.param >> 4) == 0xE || (c.param >> 4) == 0x8));
}

// The cells of `source`, `delay` rows later, at `percent` of their volume and
// `transpose` semitones away.
std::vector<XmCell> Echo(const std::vector<XmCell>& source, int delay, int percent, int transpose, int line,
                         const std::vector<XmInstrument>& instruments) {
  // Source rows whose copy would land on row 64 or later are dropped, and the first `delay` rows
  // stay empty. With delay 3, source row 0 lands on row 3 and rows 61..63 are dropped.
  std::vector<XmCell> out(kRows);
  for (int row = 0; row + delay < kRows; ++row) {
    XmCell cell = source[row];
    if (cell.note >= 1 && cell.note <= 96 && transpose) {
      int note = cell.note + transpose;
      if (note < 1 || note > 96) Fail(line, "the echo's transposition moves a note out of C-0..B-7");
      cell.note = static_cast<uint8_t>(note);
    }
    if (IsFlowEffect(cell)) cell.effect = cell.param = 0;
    // Volume is scaled after the flow effects are cleared, so a Cxx survives and is scaled.
    ScaleVolume(cell, percent, instruments);
    out[row + delay] = cell;
  }
  return out;
}

// Writes the channel's pan into cells that name an instrument. It uses 8xx with the full value
// when the effect is free, else a volume-column Px with only the high nibble (pan A0 gives 0xCA).
// When both are taken, the cell is left as it is.
void ApplyPan(std::vector<XmCell>& column, uint8_t pan) {
  for (XmCell& cell : column) {
    if (cell.instrument == 0) continue;  // only an instrument number resets the panning
    if ((cell.volume >> 4) == 0xC || cell.effect == 0x8) continue;  // the cell pans itself
    if (cell.effect == 0 && cell.param == 0) {
      cell.effect = 0x8;
      cell.param = pan;
    } else if (cell.volume == 0) {
      cell.volume = static_cast<uint8_t>(0xC0 | pan >> 4);
    }
  }
}

// Channel lines place phrases first and echoes afterwards, so an echo reads its source's placed
// cells whatever the line order. Channels that the pattern does not mention stay empty.
XmPattern CompilePattern(const Score& score, const PatternDef& def, const std::vector<XmInstrument>& instruments) {
  const size_t channels = score.channels.size();
  std::vector<std::vector<XmCell>> columns(channels, std::vector<XmCell>(kRows));
  std::vector<bool> placed(channels, false);
  std::vector<const ChannelLine*> echoes;
  for (const ChannelLine& c : def.channels) {
    int index = ChannelIndex(score, c.channel, c.line);
    placed[index] = true;
    if (!c.items.empty() && c.items[0] == "echo") {
      echoes.push_back(&c);
      continue;
    }
    PlaceItems(score, c, def.length, columns[index]);
  }
  for (const ChannelLine* c : echoes) {
    if (c->items.size() != 4 && c->items.size() != 5) Fail(c->line, "echo CHANNEL DELAY PERCENT [+N|-N]");
    int source = ChannelIndex(score, c->items[1], c->line);
    int delay = Number(c->items[2], c->line, 0, kRows - 1, "echo delay");
    int percent = Number(c->items[3], c->line, 1, 100, "echo percent");
    int transpose = 0;
    if (c->items.size() == 5) {
      const std::string& t = c->items[4];
      if (t.size() < 2 || (t[0] != '+' && t[0] != '-')) Fail(c->line, "bad echo transposition: " + t);
      transpose = Number(t.substr(1), c->line, 0, 95, "transposition") * (t[0] == '-' ? -1 : 1);
    }
    std::vector<XmCell> echoed = Echo(columns[source], delay, percent, transpose, c->line, instruments);
    // Placed items stop at the pattern length, but a delayed echo can reach past it, so rows from
    // the length onwards are cleared before the break is set.
    for (int r = def.length; r < kRows; ++r) echoed[r] = XmCell{};
    columns[ChannelIndex(score, c->channel, c->line)] = echoed;
  }
  for (size_t i = 0; i < channels; ++i) {
    // Channel and pattern gains multiply with rounding: 150% and 80% give (12000+50)/100 = 120%.
    // At exactly 100, no cell is touched, so no default volumes are written out.
    const int gain = (score.channels[i].gain * def.gain + 50) / 100;
    if (gain != 100) {
      for (XmCell& cell : columns[i]) ScaleVolume(cell, gain, instruments);
    }
    // Panning comes after echoes and gain, so echoed cells that name an instrument get this
    // channel's pan.
    if (score.channels[i].pan) ApplyPan(columns[i], *score.channels[i].pan);
  }
  // The break goes on the last played row, in the first channel whose effect is free; D00 starts
  // the next pattern at row 0. It is set after panning, whose 8xx may take free effect slots.
  if (def.length < kRows) {
    bool done = false;
    for (size_t i = 0; i < channels && !done; ++i) {
      XmCell& cell = columns[i][def.length - 1];
      if (cell.effect == 0 && cell.param == 0) {
        cell.effect = 0xD;
        done = true;
      }
    }
    if (!done) Fail(def.line, "no free effect on row " + std::to_string(def.length - 1) + " for the pattern break");
  }
  XmPattern pattern;
  pattern.rows = kRows;
  // The grid is row-major (grid[row][channel]), while the columns are indexed by channel first.
  pattern.grid.assign(kRows, std::vector<XmCell>(channels));
  for (int r = 0; r < kRows; ++r) {
    for (size_t i = 0; i < channels; ++i) pattern.grid[r][i] = columns[i][r];
  }
  return pattern;
}

}  // namespace

bool CompileScore(const std::string& text, const std::vector<XmInstrument>& instruments, XmModule& module,
                  std::string& error) {
  try {
    Score score = Parse(text, instruments);
    if (score.channels.empty()) Fail(0, "no channels");
    if (score.channels.size() > 64) Fail(0, "more than 64 channels");
    if (score.orders.empty()) Fail(0, "no order list");
    if (score.orders.size() > 256) Fail(score.orders.back().second, "more than 256 orders");
    if (score.patterns.size() > 256) Fail(score.patterns.back().line, "more than 256 patterns");
    module = XmModule{};
    module.title = score.title;
    module.tracker = "make_music";
    module.channels = static_cast<uint16_t>(score.channels.size());
    module.tempo = static_cast<uint16_t>(score.tempo);
    module.bpm = static_cast<uint16_t>(score.bpm);
    module.restart_position = static_cast<uint16_t>(score.restart);
    module.flags = 1;  // linear frequency table
    module.instruments = instruments;
    module.patterns.clear();
    for (const PatternDef& def : score.patterns) module.patterns.push_back(CompilePattern(score, def, instruments));
    module.orders.clear();
    std::vector<bool> used(score.patterns.size(), false);
    // Each name resolves to its pattern's index in definition order, and every defined pattern
    // must appear at least once.
    for (const auto& [name, line] : score.orders) {
      size_t i = 0;
      while (i < score.patterns.size() && score.patterns[i].name != name) ++i;
      if (i == score.patterns.size()) Fail(line, "unknown pattern in the order list: " + name);
      used[i] = true;
      module.orders.push_back(static_cast<uint8_t>(i));
    }
    for (size_t i = 0; i < used.size(); ++i) {
      if (!used[i]) Fail(score.patterns[i].line, "pattern " + score.patterns[i].name + " is not in the order list");
    }
    // Restart is an order position, so it must be below the order count.
    if (score.restart >= static_cast<int>(module.orders.size())) Fail(0, "restart is beyond the order list");
  } catch (const Fault& fault) {
    error = (fault.line ? "line " + std::to_string(fault.line) + ": " : std::string()) + fault.message;
    return false;
  }
  return true;
}

// Sums, over the order entries, the rows each pattern plays: up to and including the first row
// holding a Dxx in any channel, else all its rows. A pattern of length 48 carries D00 on row 47
// and counts 48.
int PlayedRows(const XmModule& module) {
  int rows = 0;
  for (uint8_t index : module.orders) {
    const XmPattern& p = module.patterns[index];
    int played = p.rows;
    // The loop stops once a break is found, so only the first break row counts.
    for (int r = 0; r < p.rows && played == p.rows; ++r) {
      for (const XmCell& cell : p.grid[r]) {
        if (cell.effect == 0xD) played = r + 1;
      }
    }
    rows += played;
  }
  return rows;
}
