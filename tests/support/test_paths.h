// Where tests find the source tree and the optional corpus of real modules.
#pragma once

#include <filesystem>

inline std::filesystem::path SourcePath(const char* relative) {
  return std::filesystem::path(SOURCE_DIR) / relative;
}

// The corpus lives beside the repository on developer machines only; tests
// that use it skip cleanly where it is missing.
inline std::filesystem::path CorpusDir() { return std::filesystem::path(CORPUS_DIR); }
inline bool HaveCorpus() { return std::filesystem::is_directory(CorpusDir()); }
