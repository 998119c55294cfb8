// DecodeBase64 decodes group by group, terminates its output, returns 0
// when a short remainder was left, and never writes past the destination.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/numbers.h"

namespace {

struct Base64Case {
  const char* name;
  std::string source;      // may hold a counted terminating zero byte
  int32_t destination_length;
  std::string expected;    // the bytes written before the terminator
  int32_t result;
};

class DecodeBase64Cases : public testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64Cases, WritesTheBytesAndATerminator) {
  const Base64Case& c = GetParam();
  // Guard bytes around the destination show any write beyond its length.
  char buffer[96];
  std::memset(buffer, '#', sizeof buffer);
  char* destination = buffer + 8;
  const int32_t result = DecodeBase64(c.source.data(), static_cast<int32_t>(c.source.size()),
                                      destination, c.destination_length);
  EXPECT_EQ(result, c.result);
  ASSERT_LT(c.expected.size(), static_cast<size_t>(c.destination_length));
  EXPECT_EQ(std::string(destination, c.expected.size()), c.expected);
  EXPECT_EQ(destination[c.expected.size()], '\0');
  for (size_t i = c.expected.size() + 1; i < sizeof buffer - 8; ++i) {
    ASSERT_EQ(destination[i], '#') << "byte " << i << " was written";
  }
  for (int i = 0; i < 8; ++i) ASSERT_EQ(buffer[i], '#');
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeBase64Cases,
    testing::Values(
        Base64Case{"whole_groups", "Zm9vYmFy", 80, "foobar", 6},
        Base64Case{"one_pad", "Zm9vYmE=", 80, "fooba", 5},
        Base64Case{"two_pads", "Zm9vYg==", 80, "foob", 4},
        Base64Case{"all_of_the_alphabet", "+/+/AZaz09", 80, "\xfb\xff\xbf\x01\x96\xb3", 0},
        Base64Case{"counted_terminator", "Zm9vYmFy\0"s, 80, "foobar", 0},
        Base64Case{"one_pad_counted_terminator", "Zm9vYmE=\0"s, 80, "fooba", 0},
        Base64Case{"remainder_of_three", "Zm9vYmF", 80, "foo", 0},
        Base64Case{"only_a_remainder", "Zm9", 80, "", 0},
        Base64Case{"empty", "", 80, "", 0},
        // Characters outside the alphabet count as zero bits.
        Base64Case{"outside_the_alphabet", "Zm9v!!!!", 80, "foo\0\0\0"s, 6},
        // Every group is read on its own: padding inside the text ends nothing.
        Base64Case{"padding_then_more", "Zg==Zm8=", 80, "ffo", 3},
        // Too short a destination: what fits before the terminator.
        Base64Case{"destination_too_short", "Zm9vYmFy", 4, "foo", 3},
        Base64Case{"destination_of_one", "Zm9vYmFy", 1, "", 0},
        Base64Case{"destination_just_enough", "Zm9vYmFy", 7, "foobar", 6}),
    [](const testing::TestParamInfo<Base64Case>& info) { return std::string(info.param.name); });

// The credits line is stored as 64 characters ending in one "=" and decoded
// with the terminator counted (65) into a variable of 65 spaces: 47 bytes and
// the terminator, the result 0, the spaces behind the terminator untouched.
TEST(DecodeBase64Credits, CountedTerminatorIntoSixtyFiveSpaces) {
  const std::string line = "Music, code and graphics made for this small demo";
  const std::string text = line.substr(0, 47);
  // Encoded here with the standard alphabet, so the test needs no encoder.
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (size_t i = 0; i < text.size(); i += 3) {
    const auto byte = [&](size_t k) {
      return k < text.size() ? static_cast<uint32_t>(static_cast<unsigned char>(text[k])) : 0u;
    };
    const uint32_t bits = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    encoded += kAlphabet[bits >> 18 & 63];
    encoded += kAlphabet[bits >> 12 & 63];
    encoded += i + 1 < text.size() ? kAlphabet[bits >> 6 & 63] : '=';
    encoded += i + 2 < text.size() ? kAlphabet[bits & 63] : '=';
  }
  ASSERT_EQ(encoded.size(), 64u);
  ASSERT_EQ(encoded.back(), '=');
  ASSERT_NE(encoded[62], '=');

  char variable[66];
  std::memset(variable, ' ', 65);
  variable[65] = '\0';
  EXPECT_EQ(DecodeBase64(encoded.c_str(), 65, variable, 65), 0);
  EXPECT_EQ(std::string(variable), text);
  EXPECT_EQ(std::string(variable + 48, 17), std::string(17, ' '));

  std::memset(variable, ' ', 65);
  EXPECT_EQ(DecodeBase64(encoded.c_str(), 64, variable, 65), 47);
  EXPECT_EQ(std::string(variable), text);
}

TEST(DecodeBase64Edges, NothingToDecodeIntoOrFrom) {
  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(DecodeBase64("Zm9v", 4, nullptr, 4), 0);
  EXPECT_EQ(DecodeBase64("Zm9v", 4, out, 0), 0);
  EXPECT_EQ(DecodeBase64("Zm9v", 4, out, -5), 0);
  EXPECT_EQ(out[0], 'x');
  EXPECT_EQ(DecodeBase64(nullptr, 8, out, 4), 0);
  EXPECT_EQ(out[0], '\0');
  out[0] = 'x';
  EXPECT_EQ(DecodeBase64("Zm9v", -4, out, 4), 0);
  EXPECT_EQ(out[0], '\0');
}

}  // namespace
