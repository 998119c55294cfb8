// The native handles that FontHandleOf and ImageHandleOf give out: the
// object's handle with a tag in the high bits. A font's value is never taken
// for an image or the other way round, and the value of a released object
// names nothing, so a stale native handle is as harmless as a stale handle.
// Internal to the platform.
#pragma once

#include "platform/types.h"

inline constexpr NativeHandle kNativeFontTag = 0x46000000;   // 'F'
inline constexpr NativeHandle kNativeImageTag = 0x49000000;  // 'I'

// Fonts and images live under handles up to this one; larger object numbers
// are refused (they would need the tag bits, and a table that large).
inline constexpr Handle kMaxTaggedHandle = 0x00FFFFFF;

inline NativeHandle TagNative(NativeHandle tag, Handle handle) {
  return handle > 0 && handle <= kMaxTaggedHandle ? tag | handle : 0;
}

// The handle inside a native value of the tag's kind; 0 for any other value.
inline Handle UntagNative(NativeHandle tag, NativeHandle native) {
  if ((native & ~static_cast<NativeHandle>(kMaxTaggedHandle)) != tag) return 0;
  return static_cast<Handle>(native & kMaxTaggedHandle);
}
