// Module sources deliver bytes without ever failing: the memory reader copies
// within its bounds and keeps its short-read and seek rules, the file reader
// reads a named file, and the resource source finds embedded data by name or
// number; anything missing is an empty source.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "player/module_source.h"

namespace {

// The ten bytes equal their own indexes, so each byte read shows the position it came from.
const uint8_t kBytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Builds a reader over the first length bytes of kBytes and opens it through MemorySource; the
// tests then read, seek or set its position directly.
ModuleReader Memory(uint32_t length) {
  ModuleReader r;
  InitReader(r, kBytes, length);
  MemorySource.Open(r);
  return r;
}

TEST(MemorySource, ReadsAndAdvances) {
  ModuleReader r = Memory(10);
  uint8_t out[4] = {};
  MemorySource.Read(r, out, 4);
  EXPECT_EQ(out[3], 3);
  MemorySource.Read(r, out, 4);
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(r.position, 8);
}

// Reading 4 bytes at position 8 of a 10-byte source copies bytes 8 and 9 and keeps the last two
// slots. The position still moves by the full count, from 8 to 12, past the end. A read from there
// copies nothing and leaves the position alone.
TEST(MemorySource, ShortReadCopiesTheRestAndAdvancesByTheWholeCount) {
  ModuleReader r = Memory(10);
  MemorySource.Seek(r, 8, SEEK_ABSOLUTE);
  uint8_t out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  MemorySource.Read(r, out, 4);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[1], 9);
  EXPECT_EQ(out[2], 0xAA);  // not delivered: kept
  EXPECT_EQ(r.position, 12);
  out[0] = 0xBB;
  MemorySource.Read(r, out, 1);  // past the end: nothing, position stays
  EXPECT_EQ(out[0], 0xBB);
  EXPECT_EQ(r.position, 12);
}

TEST(MemorySource, ReadEndingExactlyAtTheEndCopiesAll) {
  ModuleReader r = Memory(10);
  uint8_t out[10] = {};
  MemorySource.Read(r, out, 10);
  EXPECT_EQ(out[9], 9);
  EXPECT_EQ(r.position, 10);
}

// Each case starts at position from, seeks, and expects want. A target is taken only if it lies
// within 0 to 10 inclusive; otherwise the position stays. From 12, a relative -4 gives 8, so a
// position left past the end by a short read can still seek back inside.
TEST(MemorySource, SeekPastTheEndOrBeforeTheStartIsIgnored) {
  struct Case { int64_t from, offset; SeekMode mode; int64_t want; };
  const Case cases[] = {
      {3, 10, SEEK_ABSOLUTE, 10},   // to the end: allowed
      {3, 11, SEEK_ABSOLUTE, 3},    // past it: ignored
      {3, 4, SEEK_RELATIVE, 7},
      {3, 8, SEEK_RELATIVE, 3},
      {3, -3, SEEK_RELATIVE, 0},
      {3, -4, SEEK_RELATIVE, 3},    // before the start: ignored
      {3, -1, SEEK_ABSOLUTE, 3},
      {12, -4, SEEK_RELATIVE, 8},   // after a short read, back inside
  };
  for (const Case& c : cases) {
    ModuleReader r = Memory(10);
    r.position = c.from;
    MemorySource.Seek(r, c.offset, c.mode);
    EXPECT_EQ(r.position, c.want) << c.from << " " << c.offset << " " << c.mode;
  }
}

// The memory bit wins over the file bit. The file bit picks FileSource even with other bits set,
// while 0 and 4 fall back to ResourceSource.
TEST(MemorySource, ChosenByFlagsEvenWithTheFileBit) {
  EXPECT_EQ(&ChooseSource(SOURCE_MEMORY), &MemorySource);
  EXPECT_EQ(&ChooseSource(SOURCE_MEMORY | SOURCE_FILE), &MemorySource);
  EXPECT_EQ(&ChooseSource(SOURCE_FILE | 8 | 16), &FileSource);
  EXPECT_EQ(&ChooseSource(0), &ResourceSource);
  EXPECT_EQ(&ChooseSource(4), &ResourceSource);
}

// Writes the bytes to a file in the temp directory, named with the process id, and deletes it when
// the object goes out of scope.
struct TempFile {
  std::string path;
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    path = (std::filesystem::temp_directory_path() / ("module_source_test_" + std::to_string(getpid()))).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  ~TempFile() { std::remove(path.c_str()); }
};

// InitReader is given length 0 here; Open sets the length from the file's size, which is 6.
TEST(FileSource, ReadsSeeksAndReportsItsSize) {
  TempFile file({10, 11, 12, 13, 14, 15});
  ModuleReader r;
  InitReader(r, file.path.c_str(), 0);
  FileSource.Open(r);
  ASSERT_NE(r.file, nullptr);
  EXPECT_EQ(r.length, 6);
  uint8_t out[4] = {};
  FileSource.Read(r, out, 2);
  EXPECT_EQ(out[1], 11);
  FileSource.Seek(r, 1, SEEK_RELATIVE);
  FileSource.Read(r, out, 1);
  EXPECT_EQ(out[0], 13);
  FileSource.Seek(r, 0, SEEK_ABSOLUTE);
  FileSource.Read(r, out, 1);
  EXPECT_EQ(out[0], 10);
  // From position 4, only bytes 14 and 15 remain, so a 4-byte read fills out[0] and out[1].
  FileSource.Seek(r, 4, SEEK_ABSOLUTE);
  out[2] = 0xAA;
  FileSource.Read(r, out, 4);  // short read: the rest is kept
  EXPECT_EQ(out[1], 15);
  EXPECT_EQ(out[2], 0xAA);
  FileSource.Close(r);
  EXPECT_EQ(r.file, nullptr);
}

// Both a missing path and a directory open to no file with length 0, even though InitReader was
// given 1234. Read, Seek and Close on such a reader then leave out unchanged.
TEST(FileSource, MissingFileOrDirectoryIsAnEmptySource) {
  for (const char* path : {"/nonexistent/module.xm", "/tmp"}) {
    ModuleReader r;
    InitReader(r, path, 1234);
    FileSource.Open(r);
    EXPECT_EQ(r.file, nullptr) << path;
    EXPECT_EQ(r.length, 0) << path;
    uint8_t out = 0x55;
    FileSource.Read(r, &out, 1);
    FileSource.Seek(r, 5, SEEK_RELATIVE);
    EXPECT_EQ(out, 0x55);
    FileSource.Close(r);
  }
}

// The first entry can be found only by its name. The second has a null name and can be found only
// by number 101.
const uint8_t kFirst[3] = {1, 2, 3};
const uint8_t kSecond[2] = {7, 8};
const Resource kResources[] = {
    {"MUSIC", 0, kFirst, 3},
    {nullptr, 101, kSecond, 2},
};
const ResourceTable kTable = {kResources, 2};

// Installs the table for module 0 before each test and removes it afterwards, so later tests see
// no table.
struct ResourceFixture : ::testing::Test {
  ResourceFixture() { SetResourceTable(0, &kTable); }
  ~ResourceFixture() override { SetResourceTable(0, nullptr); }
};

// A name must match in full, ignoring case. "#101" is the text form of number 101, and a trailing
// character breaks the match. Number 0, and modules with no table, return nullptr.
TEST_F(ResourceFixture, FoundByNameAnyCaseOrByNumber) {
  EXPECT_EQ(FindResource(0, "MUSIC"), &kResources[0]);
  EXPECT_EQ(FindResource(0, "music"), &kResources[0]);
  EXPECT_EQ(FindResource(0, ResourceNumber(101)), &kResources[1]);
  EXPECT_EQ(FindResource(0, "#101"), &kResources[1]);
  EXPECT_EQ(FindResource(0, "MUSIC2"), nullptr);
  EXPECT_EQ(FindResource(0, "MUS"), nullptr);
  EXPECT_EQ(FindResource(0, ResourceNumber(102)), nullptr);
  EXPECT_EQ(FindResource(0, "#101x"), nullptr);
  EXPECT_EQ(FindResource(0, ResourceNumber(0)), nullptr);  // a null source
  EXPECT_EQ(FindResource(1, "MUSIC"), nullptr);  // no table for module 1
  EXPECT_EQ(FindResource(99, "MUSIC"), nullptr);
}

// The name is matched ignoring case. Reads then act like the memory source over the resource's
// three bytes, so a 4-byte read fills three slots and keeps out[3].
TEST_F(ResourceFixture, OpenReadsTheResourceAsMemory) {
  ModuleReader r;
  InitReader(r, "music", 0);
  ResourceSource.Open(r);
  EXPECT_EQ(r.length, 3);
  uint8_t out[4] = {0, 0, 0, 0xAA};
  ResourceSource.Read(r, out, 4);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 0xAA);
  ResourceSource.Close(r);
}

TEST_F(ResourceFixture, UnknownResourceIsAnEmptySource) {
  ModuleReader r;
  InitReader(r, "nothing", 0);
  ResourceSource.Open(r);
  EXPECT_EQ(r.length, 0);
  uint8_t out = 0x55;
  ResourceSource.Read(r, &out, 1);
  EXPECT_EQ(out, 0x55);
}

}  // namespace
