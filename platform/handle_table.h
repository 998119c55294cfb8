// A table of objects addressed by integer handles, 0 meaning none.
//
// Creating with kAuto takes the lowest free handle from 1 up; creating with
// a positive number replaces whatever that number held. Objects are owned by
// the table. Lookups of 0, negative or unused handles give null, which is
// how every operation given a dead handle does nothing. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/types.h"

template <typename T>
struct HandleTable {
  std::vector<std::unique_ptr<T>> slots;  // slot 0 is never used

  // The object behind a handle, or null.
  T* Find(Handle handle) const {
    if (handle <= 0 || static_cast<size_t>(handle) >= slots.size()) return nullptr;
    return slots[static_cast<size_t>(handle)].get();
  }

  // Largest object number a caller may choose: the table grows to the
  // number, so a wild one must not make it take gigabytes.
  static constexpr Handle kMaxNumber = 65535;

  // Stores a new object under `number` (kAuto: the lowest free handle) and
  // returns its handle; 0 for a number below -1, 0 or above kMaxNumber.
  Handle Add(Handle number, std::unique_ptr<T> object) {
    if (number == 0 || number < kAuto || number > kMaxNumber || !object) return 0;
    if (slots.empty()) slots.resize(1);
    size_t index = static_cast<size_t>(number);
    if (number == kAuto) {
      index = 1;
      while (index < slots.size() && slots[index]) ++index;
    }
    if (index >= slots.size()) slots.resize(index + 1);
    slots[index] = std::move(object);
    return static_cast<Handle>(index);
  }

  // Frees the object behind the handle; nothing for a dead handle.
  void Remove(Handle handle) {
    if (Find(handle)) slots[static_cast<size_t>(handle)].reset();
  }

  // Frees every object.
  void Clear() { slots.clear(); }
};
