// The platform layer the demo draws and plays through: one header for the
// whole catalogue of operations.
//
// Objects (windows, sprites, quads, images, fonts) are integer handles into
// tables: 0 means none, and every creating operation takes an object number
// first, where kAuto (-1) makes a new object and returns its handle. An
// operation given 0 or a handle that names no live object does nothing and
// returns 0. Colours are 0x00BBGGRR (red in the low byte). Everything here
// runs on the main thread only. Failures are reported as 0 results, never by
// exceptions; what the platform could not do (a missing font, say) is
// reported once on stderr with a subsystem tag and degraded around.
#pragma once

#include "platform/clock.h"
#include "platform/draw.h"
#include "platform/fonts.h"
#include "platform/numbers.h"
#include "platform/quads.h"
#include "platform/screen.h"
#include "platform/services.h"
#include "platform/sprites.h"
#include "platform/window.h"
