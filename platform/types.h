// Handle and colour types shared by every platform header.
#pragma once

#include <cstdint>

using Handle = int32_t;          // index into one of the platform's tables; 0 = none
using NativeHandle = intptr_t;   // what FontHandleOf, ImageHandleOf, NativeWindowOf give
using Color = uint32_t;          // 0x00BBGGRR

inline constexpr Handle kAuto = -1;  // "make a new object" as the object number
