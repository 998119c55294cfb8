/*
 * Creates a unique file with mkstemp and writes the bytes to it; the destructor removes the file
 * by name.
 */
#include "tests/support/temp_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

TempFile::TempFile(const std::vector<uint8_t>& bytes) {
  char name[] = "/tmp/xm_test_XXXXXX";
  const int fd = mkstemp(name);
  EXPECT_GE(fd, 0) << "no temporary file";
  path_ = name;
  if (fd >= 0) {
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
}

TempFile::~TempFile() { std::remove(path_.c_str()); }
