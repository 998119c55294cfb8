// Periods, envelopes, auto-vibrato and the voice update: what turns a
// channel's replay state into what the mixer plays.
//
// Periods: linear mode has 64 units per semitone and 768 per octave (period
// 4608 = 8363 Hz); Amiga mode uses AmigaPeriod's table. A larger period is a
// lower pitch in both. Envelopes step once per tick in 16.16 fixed point.
// UpdateVoice runs at the end of each channel's tick work and writes volume
// (255 = full scale), panning (0..255) and the 32.32 step into the
// channel's Voice, moving to the other voice of the pair when a trigger
// finds the current one still sounding. Runs only in the thread that fills
// output blocks; nothing here fails: volume, panning and frequency are
// clamped into their ranges.
#pragma once

#include <cstdint>

#include "player/mixer.h"
#include "player/sequencer.h"
#include "player/song.h"

// Frequencies below this, or above kMaxFrequency, play at this.
inline constexpr int kMinFrequency = 100;
inline constexpr int kMaxFrequency = 768000;
inline constexpr int kOutputRate = 48000;

// Linear-mode period of the value r = note + relative note - 1 (-1..254),
// with the sample's finetune: 7680 - 64 r - finetune / 2.
int32_t LinearPeriod(int r, const Sample& sample);

// Amiga-mode period of r with the sample's finetune: the period of the
// semitone, moved by finetune / 128 of the way to the neighbouring one.
int32_t AmigaPeriod(int r, const Sample& sample);

// The period of r in the song's mode (linear when flags bit 0 is set).
int32_t NotePeriod(const Song& song, int r, const Sample& sample);

// Frequency in Hz of period + offset in the song's mode, clamped as the
// voice plays it (outside 100..768000 Hz: 100). Returns 0 when period +
// offset is 0 (the voice keeps its step).
int32_t PeriodFrequency(const Song& song, int32_t period, int32_t offset);

// The voice's 32.32 step for period + offset: PeriodFrequency / 48000, the
// fraction ((f mod 48000) x 2^32 + whole part) / 48000; 0 when the
// frequency is 0 (the voice keeps its step).
uint64_t NativePitchStep(const Song& song, int32_t period, int32_t offset);

enum EnvelopeKind : uint8_t { VOLUME_ENVELOPE, PANNING_ENVELOPE };

// Advances one envelope of the channel by a tick: sustain holds while not
// released, loops jump back when the loop end point is reached, the last
// point finishes it. Sets the channel's volume or panning flag.
void StepEnvelope(Channel& channel, const Instrument& instrument, EnvelopeKind kind);

// Applies auto-vibrato and writes the channel into its voice (WriteVoice).
void UpdateVoice(Song& song, Channel& channel, Sample& sample, const Instrument& instrument);

// Writes the channel into its voice: a trigger (flag) starts `sample` from
// the voice's start offset, on the other voice of the pair if the current
// one still sounds; the volume flag recomputes the volume and both targets,
// the panning flag the panning, the pitch flag the step (from the period,
// the period offset and the auto-vibrato offset, by the song's rules).
// Limits the channel volume to 0..64.
void WriteVoice(Song& song, Channel& channel, Sample& sample);

// The voice's targets from its volume and a panning of 0..255, linear in
// the panning: 0 left only, 255 right only, 128 gives 128/255 and 127/255.
void LinearPanTargets(Voice& voice, int32_t panning);

// The channel's panning moved by its panning envelope, 0..255: the
// envelope swings it fully only near the centre and not at all at the edges.
int32_t NativeFinalPanning(const Channel& channel);

// Ends the channel's note without a click: a sounding voice hands over to
// the other voice of the pair and ramps out there, and the channel is left
// on an idle voice (no sample, start offset 0) until its next trigger.
void SilenceVoice(Song& song, Channel& channel);
