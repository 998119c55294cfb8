/*
 * Loads module bytes through the player's memory source into an owned LoadedModule, checks a
 * loaded Song against what playback relies on, and reads test files whole. LoadBytes keeps the
 * result, status and final reader position even when the load is refused, so callers check result
 * before using the song. SongModelIsSound walks the orders, patterns, instruments and samples in
 * that order and stops at the first broken rule.
 */
#include "tests/support/load_module.h"

#include "player/module_source.h"
#include "player/playback_rules.h"

std::unique_ptr<LoadedModule> LoadBytes(const std::vector<uint8_t>& bytes, size_t cap,
                                        const PlaybackRules& rules) {
  auto loaded = std::make_unique<LoadedModule>();
  // A cap of 0 means the player's own bound for a file of this size; any other value replaces it,
  // for example to make a load run out of arena.
  ArenaInit(loaded->arena, cap ? cap : ModuleArenaCap(static_cast<int64_t>(bytes.size())));
  ModuleReader reader;
  InitReader(reader, bytes.data(), static_cast<uint32_t>(bytes.size()));
  MemorySource.Open(reader);
  loaded->result = LoadModule(loaded->song, loaded->title, loaded->arena, MemorySource, reader,
                              rules, &loaded->status);
  // Taken before Close, so it reports where LoadModule stopped reading.
  loaded->end_position = reader.position;
  MemorySource.Close(reader);
  return loaded;
}

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

bool SongModelIsSound(const Song& song) {
  int channels = song.channel_count;
  if (channels < 1 || channels > 64) {
    ADD_FAILURE() << "channel count " << channels;
    return false;
  }
  if (song.song_length < 1 || song.song_length > 256 || song.pattern_count == 0) {
    ADD_FAILURE() << "song length " << song.song_length << ", pattern slots " << song.pattern_count;
    return false;
  }
  for (int i = 0; i < song.song_length; ++i) {
    if (song.order_table[i] >= song.pattern_count) {
      ADD_FAILURE() << "order " << i << " names pattern " << int(song.order_table[i]) << " of "
                    << song.pattern_count;
      return false;
    }
  }
  for (int p = 0; p < song.pattern_count; ++p) {
    const Pattern& pattern = song.patterns[p];
    if (!pattern.cells) {
      ADD_FAILURE() << "pattern " << p << " has no cells";
      return false;
    }
    size_t cells = size_t{pattern.rows} * channels;
    for (size_t c = 0; c < cells; ++c) {
      // Instrument numbers are 1-based with 0 meaning none, so a value equal to instrument_count
      // is still valid; larger values pass only when the rules keep unknown instruments.
      if (pattern.cells[c].instrument > song.instrument_count &&
          !song.rules->unknown_instruments_kept) {
        ADD_FAILURE() << "pattern " << p << " cell " << c << " names instrument "
                      << int(pattern.cells[c].instrument);
        return false;
      }
    }
  }
  for (int i = 0; i < song.instrument_count; ++i) {
    const Instrument& in = song.instruments[i];
    if (in.volume_envelope.count > 12 || in.panning_envelope.count > 12) {
      ADD_FAILURE() << "instrument " << i + 1 << " has an envelope of more than 12 points";
      return false;
    }
    for (const Sample* s : in.samples) {
      if (!s) continue;
      // A loop must end within the data, with the sum taken in 64 bits so large fields cannot
      // wrap, and any loop type other than 0 needs a nonzero loop length.
      bool ok = s->data && s->length >= 0 && s->length < kSampleLengthLimit && s->loop_start >= 0 &&
                s->loop_length >= 0 && int64_t{s->loop_start} + s->loop_length <= s->length &&
                s->loop_type <= 3 && (s->loop_type == 0 || s->loop_length > 0);
      if (!ok) {
        ADD_FAILURE() << "instrument " << i + 1 << " sample: length " << s->length << " loop "
                      << s->loop_start << "+" << s->loop_length << " type " << int(s->loop_type);
        return false;
      }
      // The spare samples after the data must be there (ASan checks the read).
      volatile int16_t last = s->data[s->length + 2];
      (void)last;
    }
  }
  return true;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
