// Module sources: where the loader reads a module from.
//
// A source is a table of four operations (Open, Read, Seek, Close) over one
// ModuleReader. Three tables exist: memory (the caller's bytes), file (a path)
// and resource (a raw-data resource embedded in the program, by name or
// number). No operation reports an error: a missing file or resource is an
// empty source, and a read past the end delivers nothing and leaves the
// destination as it was, so a short source shows up as a failed check in the
// loader. Single-threaded; the reader lives as long as one load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum SeekMode : int { SEEK_ABSOLUTE = 0, SEEK_RELATIVE = 1 };

struct ModuleReader {
  const void* source;  // memory: the bytes; file: the path; resource: name or number
  const uint8_t* base; // memory and resource: first byte of the data; else null
  int64_t length;      // bytes of data (file: its size after Open); memory: as given
  int64_t position;    // memory and resource: next byte; may pass length after a short read
  uint32_t module;     // resource: module handle to look in (0 = the program)
  std::FILE* file;     // file: the open file, or null
};

struct SourceOps {
  void (*Open)(ModuleReader& reader);
  void (*Read)(ModuleReader& reader, void* dest, uint32_t count);
  void (*Seek)(ModuleReader& reader, int64_t offset, SeekMode mode);
  void (*Close)(ModuleReader& reader);
};

extern const SourceOps MemorySource;    // reads reader.source, reader.length bytes
extern const SourceOps FileSource;      // reads the file named by reader.source
extern const SourceOps ResourceSource;  // reads the resource named by reader.source

// Start flags that pick the source; memory wins when both are set.
enum : uint32_t { SOURCE_MEMORY = 1, SOURCE_FILE = 2 };

// The table for a set of start flags: memory, file, or else resource.
const SourceOps& ChooseSource(uint32_t flags);

// Prepares a reader before Open: length_or_module is the memory length, or
// the module handle of a resource source; it is ignored for a file.
void InitReader(ModuleReader& reader, const void* source, uint32_t length_or_module);

// Raw-data resources embedded in the program. A resource is found by name
// (case-insensitive, as the system it comes from does) or by number: a
// source pointer below 0x10000 is a number, as is a name "#123".
struct Resource {
  const char* name;     // null = found by number only
  uint16_t number;      // 0 = found by name only
  const uint8_t* data;  // the bytes
  uint32_t size;        // bytes
};

struct ResourceTable {
  const Resource* entries;
  size_t count;
};

// Module handles 0..kResourceModules-1; 0 is the program itself.
constexpr uint32_t kResourceModules = 4;

// Registers (or with null removes) the resource table of a module handle.
// Done once at start-up, before any source is opened.
void SetResourceTable(uint32_t module, const ResourceTable* table);

// The resource for a name or number in a module, or null when there is none.
const Resource* FindResource(uint32_t module, const void* name_or_number);

// A small source value that stands for resource number n (as a pointer).
inline const void* ResourceNumber(uint16_t n) {
  return reinterpret_cast<const void*>(static_cast<uintptr_t>(n));
}
