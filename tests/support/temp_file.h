// A temporary file holding given bytes, for tests that load from a path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes to a new file in /tmp (a failed write fails the test)
// and removes the file when it goes.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};
