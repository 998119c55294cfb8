// Song model: what the XM loader builds and the sequencer and mixer read.
//
// Every record lives in the player's private arena (zero-filled, released in
// one step); nothing here is freed one by one. After loading, the pattern,
// instrument and sample records are read-only, with one exception: effect E5y
// writes the finetune of the channel's current sample (never EmptySample's).
// The run-time fields of Song (tick clock, position, song time) belong to the
// thread that fills output blocks. Units: sample lengths and loop points in
// samples (16-bit data in memory), periods per the frequency table, BPM and
// ticks as in the file.
//
// LoadModule fills a Song from an XM file read through a module source, with
// every record from a bounded arena. It returns nonzero on success; on failure
// it returns 0 with a code and a message that names the failed check, and
// leaves what it allocated in the arena for the caller's release. It never
// reads or writes outside its buffers, whatever the input. It leaves the
// voice and channel tables null: the playback set-up allocates them from the
// same arena after loading. Besides the current format (version 0x0104) it
// reads the older layout of versions 0x0102 and 0x0103 (instrument headers
// first, 8-byte pattern headers, sample data last) where the bytes after the
// module header are in that layout; a file that only carries such a version
// word loads as the current format. An instrument holds at most 16 samples:
// one with more refuses the file, unless the rules skip the extra samples
// (PlaybackRules::extra_samples_skipped), whose headers and data are then
// stepped over.
#pragma once

#include <cstddef>
#include <cstdint>

struct Voice;          // mixer.h
struct Channel;        // sequencer.h
struct PlaybackRules;  // playback_rules.h
extern const PlaybackRules kNativeRules;

struct Cell {
  uint8_t note;        // 0 none, 1..96 notes, 97 and above key-off (not checked)
  uint8_t instrument;  // 1-based; 0 none; above the count: cleared, or kept (ft2 rules)
  uint8_t volume;      // volume column byte
  uint8_t effect;      // effect number 0..35 (not checked)
  uint8_t param;       // effect parameter
};

struct Pattern {
  uint16_t rows;         // 0..65535; the sequencer never reads a row at or past it
  uint16_t packed_size;  // as in the file; 0 = empty pattern
  Cell* cells;           // rows x channel count cells, row-major
};

struct Sample {
  int32_t length;       // samples of data, 0..2^22-1
  int32_t loop_start;   // samples; 0 when unlooped
  int32_t loop_length;  // samples; the whole length when unlooped
  uint8_t volume;       // default volume 0..64 (not checked)
  int8_t finetune;      // 1/128 semitone; E5y may overwrite it
  uint8_t is16bit;      // 1 when the file held 16-bit data
  uint8_t panning;      // default panning 0..255
  int8_t relative_note; // semitones added to the cell's note
  uint8_t packing;      // 0xAD = 4-bit packed data in the file
  uint8_t loop_type;    // 0 none, 1 forward, 2 ping-pong, 3 stops at loop end
  uint8_t unused;       // padding, always 0
  int16_t* data;        // length + 3 samples; index loop end holds the
                        // loop's continuation value for interpolation
};

struct EnvelopePoint {
  uint16_t x;  // ticks from the envelope's start
  uint16_t y;  // 0..64 (not checked)
};

struct Envelope {
  EnvelopePoint points[12];  // (x, y) in file order
  uint8_t count;       // points in use, 0..12 (the loader limits it to 12)
  uint8_t sustain;     // index of the sustain point
  uint8_t loop_start;  // index of the loop start point
  uint8_t loop_end;    // index of the loop end point
  uint8_t type;        // bit 0 on, bit 1 sustain, bit 2 loop; 0 when count < 2
};

enum : uint8_t { ENVELOPE_ON = 1, ENVELOPE_SUSTAIN = 2, ENVELOPE_LOOP = 4 };

struct Instrument {
  Sample* samples[16];   // null = no such sample
  uint8_t keymap[96];    // sample number per note 0..95; 16 and above = none
  Envelope volume_envelope;
  Envelope panning_envelope;
  uint8_t vibrato_type;  // auto-vibrato waveform 0..3 (above 3 as 3)
  uint8_t vibrato_sweep; // ticks to full depth; 0 = at once
  uint8_t vibrato_depth; // auto-vibrato amplitude
  uint8_t vibrato_rate;  // added to the auto-vibrato position per tick
  uint16_t fadeout;      // twice the file's value (kept to 16 bits)
};

// Stands in wherever a keymap names no sample; all zero, so a voice on it
// stops at once. Shared by every loaded song, so nothing writes it (E5y
// leaves it alone); not const only because voices point at their sample.
extern Sample EmptySample;

// How FastTracker 2 moves through the song (the ft2 rules only): jumps,
// breaks and pattern loops are settled at the end of a row's pass, and a
// pattern delay plays the row again in further passes.
struct Ft2Position {
  int32_t break_row;     // row that a break, a jump or the pattern's end leads to; a
                         // pattern loop's row stays here until the pattern ends
  int32_t jump_order = -1;  // order position Bxx chose for the row's end; -1 = none
  int32_t delay;         // passes EEy asked for on this row (its y + 1); 0 = none
  int32_t passes_left;   // further passes of the current row still to play
  bool loop_jump;        // a pattern loop goes back at the end of this pass
  bool position_jump;    // Bxx or Dxx leaves the pattern at the end of this pass
  bool repeat_pass;      // this pass repeats its row: its first tick is a later tick
  bool ended;            // played once: the order list ended with the row just played
  int32_t global_volume_channel;  // the first channel whose Gxx or Hxy ran on this
                                  // tick (the channels from it on take the new global
                                  // volume at once); -1 = none
};

struct Song {
  Pattern* patterns;          // pattern_count slots
  Instrument* instruments;    // instrument_count records
  int32_t frames_left;        // frames of the current tick not yet mixed
  int32_t global_volume;      // 0..64
  int32_t tick;               // tick within the current row; 0 = row start
  int32_t speed;              // ticks per row; 0 = a row per tick
  int32_t order;              // current order position
  int32_t row;                // current row of the current pattern
  int32_t pattern_delay;      // extra ticks for the current row (EEy)
  int32_t next_order;         // order position for the next row; -1 = none
  int32_t next_row;           // row for the next row start; -1 = none
  int32_t song_time;          // milliseconds
  int32_t channel_count;      // 1..64
  Voice* voices;              // 2 x channel_count; channel i drives 2i or 2i+1;
                              // null until the playback set-up allocates them
  Channel* channels;          // channel_count records; null as voices
  int32_t frames_per_tick;    // 120000 / BPM; 120000 for BPM 0
  uint16_t song_length;       // order positions, 1..256
  uint16_t restart_position;  // order position after the last; >= length = 0
  uint8_t file_channels;      // low byte of the file's channel count word
  uint8_t global_slide_memory;// last nonzero Hxy parameter, one per song
  uint16_t pattern_count;     // pattern slots (file patterns or highest order + 1)
  uint16_t instrument_count;  // low byte of the file's word
  uint16_t flags;             // bit 0 = linear frequency table
  uint16_t default_tempo;     // ticks per row at the start, as in the file
  uint16_t default_bpm;       // beats per minute at the start, as in the file
  uint8_t order_table[256];   // pattern number per order position
  const PlaybackRules* rules = &kNativeRules;  // the rule set it plays by; set by the loader
  Ft2Position ft2;            // what only the ft2 rules keep of the position
};

struct Arena;         // arena.h
struct ModuleReader;  // module_source.h
struct SourceOps;     // module_source.h

constexpr int kTitleBytes = 21;               // 20 characters and a terminating zero
constexpr int32_t kSampleLengthLimit = 1 << 22;  // samples; a sample this long is refused

// Why a load failed; LOAD_OK after success.
enum LoadError : int {
  LOAD_OK = 0,
  LOAD_BAD_SONG_LENGTH,        // song length 0 or above 256 (also an empty source)
  LOAD_NO_PATTERNS,            // the file stores no pattern
  LOAD_BAD_CHANNELS,           // low byte of the channel count 0 or above 64
  LOAD_OUT_OF_MEMORY,          // an arena allocation failed or would pass its cap
  LOAD_TOO_MANY_SAMPLES,       // an instrument with more than 16 samples, which the rules refuse
  LOAD_SAMPLE_HEADER_TOO_BIG,  // a sample header size above 40
  LOAD_SAMPLE_TOO_LONG,        // a sample of kSampleLengthLimit samples or more
};

struct LoadStatus {
  LoadError error;    // LOAD_OK, or the check that failed
  char message[96];   // one line naming the failed check and its values; "" on success
};

// The arena cap for a source of the given size in bytes: a fixed part for
// what a few header bytes may rightly claim (empty patterns, instrument
// records) plus eight times the size for what grows with the data (a packed
// cell byte becomes a 5-byte cell, a 4-bit sample byte two 16-bit samples).
size_t ModuleArenaCap(int64_t source_bytes);

// Loads an XM module from an opened source into song (cleared first) and its
// title (filtered module name), allocating from arena, for playing by the
// given rules (which the song keeps). Nonzero on success; 0 on failure, with
// status (when given) saying why.
int LoadModule(Song& song, char (&title)[kTitleBytes], Arena& arena, const SourceOps& ops,
               ModuleReader& reader, const PlaybackRules& rules, LoadStatus* status);
