// The score: the song as text in tracker notation, compiled into the
// patterns and the order list of an XM module.
//
// A score is a list of statements, one per line ('#' at the start of a word
// starts a comment):
//   title "TEXT"            module name (at most 20 characters)
//   tempo N / bpm N         initial ticks per row and beats per minute
//   restart N               order position the song loops back to
//   channel NAME [pan HH] [gain PERCENT]
//                           the next pattern channel; with pan, every note
//                           that names an instrument gets panning HH (hex),
//                           as 8HH or, when the effect is taken, Px
//                           (unless the cell pans itself); gain
//                           scales every volume the channel sets (a fader)
//   phrase NAME ROWS        a phrase of ROWS rows for one channel; the lines
//                           after it are its cells: [ROWS] NOTE INS VOL EFF,
//                           ROWS in decimal: a row (default: the previous
//                           row + 1), FIRST-LAST or FIRST-LAST/STEP for the
//                           same cell on several rows; trailing fields may
//                           be left out
//   pattern NAME [LENGTH] [gain PERCENT]
//                           a 64-row pattern; the lines after it place
//                           phrases on channels: CHANNEL: ITEM ITEM ...
//                           With LENGTH below 64, D00 on row LENGTH - 1
//                           ends it early; gain scales every volume it
//                           sets, on top of the channel's gain (a fader
//                           for a section)
//   order NAME NAME ...     appends patterns to the order list
// Cell fields: NOTE is C-4, C#4 ... B-7, `off` for a key-off or `...`; INS
// an instrument name or number, or `..`; VOL `..`, a set volume in hex
// (00..40) or a column command: -y down, +y up, _y fine down, ^y fine up,
// Sy vibrato speed, Vy vibrato, Py panning, Ly/Ry pan slide, My tone
// portamento; EFF an effect in tracker notation (A0F, E92, 037) or `...`.
// Pattern items, played one after the other down the channel: NAME (a
// phrase), NAME+N or NAME-N (transposed by N semitones), any of these with
// *K (repeated K times), .N (N empty rows); a phrase may run past the
// pattern's end where its rows are empty. Or, alone,
// `echo CHANNEL DELAY PERCENT [+N|-N]`: the other channel's cells of this
// pattern, DELAY rows later (0 for a doubling), at PERCENT of their volume,
// optionally transposed, without its flow and panning commands.
#pragma once

#include <string>
#include <vector>

#include "tests/support/xm_writer.h"

// Compiles the score into `module` (header fields, patterns, orders) with
// the given instruments, which it also stores in the module. Returns false
// with a message naming the line on the first fault.
bool CompileScore(const std::string& text, const std::vector<XmInstrument>& instruments, XmModule& module,
                  std::string& error);

// Rows the song plays from order 0 to its end (pattern breaks counted).
int PlayedRows(const XmModule& module);
