// Playback rules: the two rule sets the engine plays by.
//
// `native` is the engine's own rule set, the one the demo's music was written
// for; it stays as it is, output sample for output sample. `ft2` follows
// FastTracker 2.08/2.09, the tracker most XM files were made in and for, and
// is what the tools and the library play unless asked otherwise. A rule set is
// one record, filled whole (never mixed per song): each field names one
// behaviour in which the two differ, is read in exactly one place, and says
// what FT2 does. Where a whole command differs, the record holds a second
// handler table rather than a flag inside one handler. Nothing here is read
// inside the mixer's per-frame loops. The records are constant and shared by
// every song and thread.
#pragma once

#include <cstdint>

struct PlaybackRules {
  const char* name;  // "native" or "ft2"

  // ---- Loader -------------------------------------------------------------
  // ft2: an instrument with more than 16 samples loads; the first 16 are used
  // and the headers and data of the rest are skipped, so what follows still
  // lines up. native: such an instrument refuses the file.
  bool extra_samples_skipped;
};

extern const PlaybackRules kNativeRules;
extern const PlaybackRules kFt2Rules;

// The rule set of that name ("native" or "ft2"), or null.
const PlaybackRules* FindPlaybackRules(const char* name);
