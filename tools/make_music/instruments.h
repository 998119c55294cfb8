// The nine instruments of the demo's music, synthesised in code: drums from
// noise and sine sweeps, tonal voices by additive synthesis of band-limited
// harmonics, so that each sample plays its note name at its true pitch
// (C-4 = 261.63 Hz) through its relative note and finetune. Every sample is
// 8-bit; the drums are unlooped, the sustained voices loop forward or
// ping-pong. Deterministic: the same bytes on every build (synth_math.h).
#pragma once

#include <vector>

#include "tests/support/xm_writer.h"

// Instruments 1..9 in module order: kick, snare, hat, bass, lead, pad, arp,
// bell, choir. Their names are the names the score uses.
std::vector<XmInstrument> MakeInstruments();
