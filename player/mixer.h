// Mixer: renders the voices of a song into the float block accumulator.
//
// Each channel owns a pair of voices; a new note starts on the idle one of
// the pair while the old note ramps out on the other (see UpdateVoice). The
// play position and the resampling step are 32.32 fixed point: a signed
// 32-bit integer part in samples and an unsigned 32-bit fraction in units of
// 2^-32 sample. Volumes are in units where 255 passes the sample at full
// scale; the accumulator holds 16-bit sample units as floats, left then
// right per frame. MixVoices runs in the thread that fills output blocks,
// between the sequencer's ticks; it allocates nothing and cannot fail.
// Where the CPU has AVX2 it mixes eight frames per pass, elsewhere four
// (SSE2) or one; every path gives the same sums, bit for bit.
// Sample data is read only at indices 0 .. length + 1, inside the loader's
// three samples of padding; indices below 0 (a frame a hair below a loop that
// starts at sample 0, where a segment's frame count rounds) read sample 0.
// A ping-pong turn mirrors the position at the loop's edge: between samples
// to the integer 2 x edge - 1 - p with the complemented fraction, on a whole
// sample exactly (2 x edge - p, fraction 0).
#pragma once

#include <cstdint>

#include "player/song.h"

// Frames per output block: the accumulator holds one block.
inline constexpr int kBlockFrames = 1024;

// A volume change is spread over 139 frames (about 2.9 ms at 48000 Hz):
// long enough to hide the step of a note start or cut, short enough to keep
// attacks sharp. A voice may ask for ramps of another length (ramp_length;
// the ft2 rules spread slides over a whole tick, as FastTracker 2 does).
inline constexpr int kRampFrames = 139;

// 1 / (255 x 139) in single precision (bits 0x37ECAA5D): 139 steps of
// delta x kRampScale move a volume by delta / 255.
inline constexpr float kRampScale = 2.8212724e-05f;

// A step too small to divide by (below 256 x 2^-32) counts as this divisor
// when the frames to the next boundary are worked out, so the count stays
// bounded.
inline constexpr uint32_t kTinyStepDivisor = 97391;

struct Voice {
  int32_t volume;             // final note volume V before panning, 0..128 (negative under tremolo)
  int32_t panning;            // final panning, 0 left .. 255 right
  int32_t start_offset;       // position in samples at which the next trigger starts
  int32_t right_target;       // right volume to reach: V x P / 255
  int32_t left_target;        // left volume to reach: V x (255 - P) / 255
  int32_t position;           // integer part of the play position, samples
  uint32_t step_fraction;     // low half of the 32.32 step
  uint32_t step_integer;      // high half: source samples per output frame
  uint16_t ramp_right_target; // right target (low 16 bits) when the ramp was set up
  uint16_t ramp_left_target;  // left target (low 16 bits) when the ramp was set up
  float right_ramp_step;      // right volume change per frame, 1.0 = 255
  float left_ramp_step;       // left volume change per frame, 1.0 = 255
  Sample* sample;             // the sample being played; null = idle
  uint32_t position_fraction; // fraction of the play position, 2^-32 sample
  int32_t right_current;      // right volume now applied, units as the target
  int32_t left_current;       // left volume now applied
  uint16_t ramp_frames_left;  // 0..ramp length; 0 = no ramp running
  uint8_t backward;           // 1 while moving backward through a ping-pong loop
  uint8_t released;           // 1: its channel moved on; it stops once it has faded out
  uint16_t ramp_length;       // frames of the ramps this voice starts; 0 = kRampFrames
  float ramp_scale;           // 1 / (255 x ramp_length) when ramp_length is set
};

// Adds `frames` frames (1..kBlockFrames) of every voice, in table order, to
// `accumulator` (2 floats per frame, starting at the frame to write) and
// advances each voice's position, ramp and loop state by as many frames.
// Idle voices are skipped. A voice whose position lies outside what its
// direction allows is left untouched and silent. A released voice goes idle
// once its ramp has reached silence.
void MixVoices(Voice* voices, int voice_count, float* accumulator, int frames);

// For tests and benchmarks: turns the 8-frame AVX2 pass on (where the CPU
// has AVX2; it is on by default there) or off, so the 4-frame pass can be
// compared with it. Returns whether the AVX2 pass is now on. Any thread may
// call it at any time: both passes give the same sums.
bool SetMixerWidePath(bool enabled);
