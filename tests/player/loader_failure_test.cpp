// The loader refuses exactly the files that would break the song model, each
// with its own code and a message that names the check; nothing else is checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/load_module.h"
#include "tests/support/xm_writer.h"

namespace {

// One refusal case: `edit` breaks a valid module in exactly one way, `error` is the code the load
// must report, and `message_part` only has to occur somewhere in the message, because the test
// searches for it with find.
struct FailureCase {
  const char* what;
  std::function<void(XmModule&)> edit;
  LoadError error;
  const char* message_part;  // the message names the check
};

// Every failure case starts from this one-instrument, one-sample module, which
// SuccessLeavesNoMessage shows loads with LOAD_OK, so any refusal comes from the case's own edit.
XmModule WithSample() { return OneSampleModule(XmSample{{1, 2, 3}}); }

const FailureCase kFailures[] = {
    {"song length 0", [](XmModule& m) { m.song_length = 0; }, LOAD_BAD_SONG_LENGTH, "song length 0"},
    {"song length 257", [](XmModule& m) { m.song_length = 257; }, LOAD_BAD_SONG_LENGTH, "song length 257"},
    {"no patterns", [](XmModule& m) { m.pattern_count = 0; }, LOAD_NO_PATTERNS, "no pattern"},
    {"channels 0", [](XmModule& m) { m.channels = 0; }, LOAD_BAD_CHANNELS, "channel count 0"},
    {"channels 65", [](XmModule& m) { m.channels = 65; }, LOAD_BAD_CHANNELS, "channel count 65"},
    {"channels low byte 0", [](XmModule& m) { m.channels = 0x0100; }, LOAD_BAD_CHANNELS, "channel count 0"},
    {"sample header size 41", [](XmModule& m) { m.instruments[0].sample_header_size = 41; },
     LOAD_SAMPLE_HEADER_TOO_BIG, "sample header size of 41"},
    {"8-bit sample of 2^22 samples",
     [](XmModule& m) { m.instruments[0].samples[0].length_field = 4194304; }, LOAD_SAMPLE_TOO_LONG,
     "4194304 samples"},
    {"16-bit sample of 2^22 samples after halving",
     [](XmModule& m) {
       // 8388608 bytes of 16-bit data halve to 4194304 samples, the same count the 8-bit case
       // refuses, so the length limit is applied to the halved value.
       m.instruments[0].samples[0].format = XmFormat::PCM16;
       m.instruments[0].samples[0].length_field = 8388608;
     },
     LOAD_SAMPLE_TOO_LONG, "4194304 samples"},
    {"second sample too long",
     [](XmModule& m) {
       // A valid first sample comes before the bad one, so the message has to name the sample that
       // failed, not only the instrument.
       m.instruments[0].samples.push_back(XmSample{{1}});
       m.instruments[0].samples[1].length_field = 0xFFFFFFFF;
     },
     LOAD_SAMPLE_TOO_LONG, "sample 2 of instrument 1"},
    {"sample header size above 40 in the second instrument",
     [](XmModule& m) {
       m.instruments.push_back(m.instruments[0]);
       // Only the copied second instrument carries the bad size, so the first is read in full
       // before the refusal; 0x100 appears in the message as 256.
       m.instruments[1].sample_header_size = 0x100;
     },
     LOAD_SAMPLE_HEADER_TOO_BIG, "instrument 2 has a sample header size of 256"},
    {"17 samples in one instrument", [](XmModule& m) { m.instruments[0].samples.resize(17); },
     LOAD_TOO_MANY_SAMPLES, "instrument 1 has 17 samples"},
    {"sample count low byte 0x20 in the second instrument",
     [](XmModule& m) {
       m.instruments.push_back(m.instruments[0]);
       // Only the low byte counts: 0x0120 reads as 0x20, 32 samples, which is over 16.
       m.instruments[1].sample_count = 0x0120;
     },
     LOAD_TOO_MANY_SAMPLES, "instrument 2 has 32 samples"},
};

TEST(LoaderFailure, EachCheckRefusesWithItsCode) {
  // Each case edits its own fresh copy of WithSample, so edits never add up from one case to the
  // next.
  for (const FailureCase& c : kFailures) {
    XmModule m = WithSample();
    c.edit(m);
    auto l = LoadBytes(WriteXm(m));
    EXPECT_EQ(l->result, 0) << c.what;
    EXPECT_EQ(l->status.error, c.error) << c.what;
    EXPECT_NE(std::string(l->status.message).find(c.message_part), std::string::npos)
        << c.what << ": " << l->status.message;
  }
}

TEST(LoaderFailure, ArenaExhaustionIsAnAllocationFailure) {
  // A cap below what the module needs: the failing allocation refuses the load.
  XmModule m = WithSample();
  m.channels = 32;
  // 32 channels by 256 rows make 8192 cells; at 40960 bytes they exceed the 32768-byte cap passed
  // to LoadBytes, so the allocation that fails is the one the message names.
  m.patterns[0].rows = 256;  // 40960 bytes of cells
  auto l = LoadBytes(WriteXm(m), 32768);
  EXPECT_EQ(l->result, 0);
  EXPECT_EQ(l->status.error, LOAD_OUT_OF_MEMORY);
  EXPECT_NE(std::string(l->status.message).find("pattern cells"), std::string::npos) << l->status.message;
}

TEST(LoaderFailure, EmptySourceFailsOnTheSongLength) {
  // With no bytes at all, the song length check is the first to refuse; running out of input is
  // not reported as its own error.
  auto l = LoadBytes({});
  EXPECT_EQ(l->result, 0);
  EXPECT_EQ(l->status.error, LOAD_BAD_SONG_LENGTH);
}

TEST(LoaderFailure, SuccessLeavesNoMessage) {
  // Success is reported three ways at once: a nonzero result, LOAD_OK and an empty message string.
  auto l = LoadBytes(WriteXm(WithSample()));
  EXPECT_NE(l->result, 0);
  EXPECT_EQ(l->status.error, LOAD_OK);
  EXPECT_STREQ(l->status.message, "");
}

// What is not checked loads: identification text, version, pattern header
// length, packing type, an instrument without samples with any sample header
// size, notes and effects out of range.
TEST(LoaderFailure, UncheckedFieldsDoNotRefuse) {
  XmModule m = WithSample();
  m.version = 0x9999;
  m.patterns[0].header_length = 1234;
  // Note 200 and 0xFF in the other four fields are all out of range, yet the load succeeds and the
  // note comes back as 200.
  m.patterns[0].grid = {{XmCell{200, 1, 0xFF, 0xFF, 0xFF}}};
  XmInstrument no_samples;
  // An instrument without samples may claim any sample header size; only instruments that have
  // samples are refused for it.
  no_samples.sample_header_size = 0xFFFFFFFF;
  m.instruments.push_back(no_samples);
  std::vector<uint8_t> bytes = WriteXm(m);
  // These fields are reached by overwriting the written bytes; the XmModule does not set them.
  bytes[0] = 'X';   // identification text
  bytes[37] = 0;    // separator
  auto l = LoadBytes(bytes);
  EXPECT_NE(l->result, 0) << l->status.message;
  EXPECT_EQ(l->song.patterns[0].cells[0].note, 200);
}

}  // namespace
