// Fonts by face name, through fontconfig and FreeType.
//
// "Arial" resolves to a metric-compatible face; "Fixedsys" is mapped by our
// own substitution to a bold bitmap monospace face. A face that cannot be
// found falls back to another rather than failing.
#pragma once

#include <cstdint>

#include "platform/types.h"

// A font of the face at `size` points (size x 96 / 72 pixels, rounded),
// normal weight, upright. Returns 0 only when no face at all can be loaded.
Handle LoadNamedFont(Handle number, const char* face, int32_t size);

// The native font handle for UseDrawFont.
NativeHandle FontHandleOf(Handle font);

void ReleaseFont(Handle font);
