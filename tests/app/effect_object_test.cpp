// Effect objects are called only through their table; the registry keeps
// slot 0 free, holds at most 256 objects and destroys them in creation order.
#include <gtest/gtest.h>

#include <vector>

#include "app/effect_object.h"
#include "app/effects/mask_bar.h"
#include "app/effects/sine_title.h"
#include "app/effects/vu_rotor.h"

namespace {

// Shared by every test in this file, so each test clears it before it appends objects.
std::vector<int> destroyed;  // ids in the order Destroy ran

// A minimal effect kind whose Destroy records its id, so a test can read back which objects were
// destroyed and in what order.
struct Probe {
  static const EffectOps kOps;
  EffectObject base;
  int id;
};

int32_t ProbeDestroy(EffectObject* object) {
  Probe* self = EffectAs<Probe>(object);
  // The id is read before FreeEffect, because `self` points into the record that FreeEffect
  // releases.
  destroyed.push_back(self->id);
  FreeEffect(self);
  return 0;
}
int32_t ProbeSetup(EffectObject*, const EffectParams*) { return 1; }
int32_t ProbeUpdate(EffectObject*, int32_t) { return 0; }
const EffectOps Probe::kOps = {ProbeDestroy, ProbeSetup, ProbeUpdate};

EffectObject* NewProbe(int id) {
  EffectObject* object = NewEffect<Probe>();
  EffectAs<Probe>(object)->id = id;
  return object;
}

TEST(EffectRegistry, DestroysInAppendOrderFromSlotOne) {
  destroyed.clear();
  EffectRegistry registry{};
  ASSERT_TRUE(MakeRegistry(registry));
  // Ids go in unsorted (3, 1, 2), so the expected destroy order 3, 1, 2 follows append order, not
  // id order.
  for (int id : {3, 1, 2}) ASSERT_TRUE(AppendEffect(registry, NewProbe(id)));
  EXPECT_EQ(registry.count, 3);
  EXPECT_EQ(registry.slots[0], nullptr);
  // The first appended object lands in slot 1 because slot 0 stays empty.
  EXPECT_EQ(EffectAs<Probe>(registry.slots[1])->id, 3);
  DestroyAllEffects(registry);
  EXPECT_EQ(destroyed, (std::vector<int>{3, 1, 2}));
  ReleaseRegistry(registry);
  EXPECT_EQ(registry.slots, nullptr);
  EXPECT_EQ(registry.count, 0);
}

TEST(EffectRegistry, HoldsAtMost256AndSkipsNullObjects) {
  destroyed.clear();
  EffectRegistry registry{};
  ASSERT_TRUE(MakeRegistry(registry));
  // The null entry takes a place. With it, 255 probes (ids 2 to 256) bring count to 256.
  // DestroyAllEffects skips the null, so it records 255 ids from 2 to 256.
  ASSERT_TRUE(AppendEffect(registry, nullptr));  // a constructor that found no memory
  for (int id = 2; id <= 256; ++id) ASSERT_TRUE(AppendEffect(registry, NewProbe(id)));
  EffectObject* extra = NewProbe(257);
  EXPECT_FALSE(AppendEffect(registry, extra));
  EXPECT_EQ(registry.count, 256);
  DestroyAllEffects(registry);
  ASSERT_EQ(destroyed.size(), 255u);
  EXPECT_EQ(destroyed.front(), 2);
  EXPECT_EQ(destroyed.back(), 256);
  // The registry refused `extra`, so it owns nothing there and the test must destroy it itself.
  DestroyEffect(extra);
  ReleaseRegistry(registry);

  // A zero-initialised registry that never went through MakeRegistry refuses appends and tolerates
  // DestroyAllEffects.
  EffectRegistry never_made{};
  EXPECT_FALSE(AppendEffect(never_made, nullptr));
  DestroyAllEffects(never_made);  // nothing to do, no crash
}

TEST(EffectObjects, ConstructorsGiveZeroedRecordsWithTheirKindsTable) {
  EffectObject* title = NewSineTitle();
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->ops, &SineTitle::kOps);
  const SineTitle* record = EffectAs<SineTitle>(title);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->scroll, 0);
  EXPECT_EQ(record->step.armed, 0);
  EXPECT_EQ(record->quad, 0);
  EXPECT_EQ(EffectAs<VuRotor>(title), nullptr) << "another kind's view is refused";
  DestroyEffect(title);
}

TEST(EffectObjects, SetupRefusesAnotherKindsParameters) {
  EffectObject* band = NewMaskBar();
  VuRotorParams wrong{};
  EXPECT_EQ(SetupEffect(band, wrong), 0);
  // Setup rejected the VuRotorParams, so the mask bar's `band` keeps its zeroed value.
  EXPECT_EQ(EffectAs<MaskBar>(band)->band, 0) << "nothing was made";
  EXPECT_EQ(UpdateEffect(band, 1), 0);
  DestroyEffect(band);

  // A null object (no memory for the record) is skipped by every call.
  EXPECT_EQ(SetupEffect(static_cast<EffectObject*>(nullptr), MaskBarParams{}), 0);
  EXPECT_EQ(UpdateEffect(nullptr, 1), 0);
  EXPECT_EQ(DestroyEffect(nullptr), 0);
}

}  // namespace
