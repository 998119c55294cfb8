// Module text: the words an XM file carries that the player's loader skips,
// for xmrender --info: the tracker's name, the instrument and sample names
// and the song message some trackers store after the sample data (a "text"
// chunk). Reads the file's bytes the way the loader walks them (both
// layouts), bounded by their size: a damaged or cut file gives the names up
// to where it breaks off and empty ones for the rest; nothing can fail.
// Names come back with trailing blanks trimmed and every byte outside
// printable ASCII as a space, so they print safely in any locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ModuleText {
  struct Instrument {
    std::string name;                  // up to 22 characters
    std::vector<std::string> samples;  // sample names in file order, up to 22 characters each
  };
  std::string tracker;                  // the tracker's name field, up to 20 characters
  uint16_t version = 0;                 // the format version word (0x0104 for most files)
  std::vector<Instrument> instruments;  // as many as the header names and the file holds
  std::string message;                  // the song message, lines ended by '\n'; "" when none
};

// The texts of an XM file given as its bytes.
ModuleText ReadModuleText(const std::vector<uint8_t>& bytes);
