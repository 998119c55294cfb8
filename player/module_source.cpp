#include "player/module_source.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

// Bounded copy: a read that starts at or past the end copies nothing and
// leaves the position; a read that runs over the end copies what is there and
// still advances by the whole count, so every later read delivers nothing.
void MemoryRead(ModuleReader& reader, void* dest, uint32_t count) {
  int64_t available = reader.length - reader.position;
  if (count < available) available = count;
  if (available <= 0 || !reader.base) return;
  std::memcpy(dest, reader.base + reader.position, static_cast<size_t>(available));
  reader.position += count;
}

// Bounded seek: a target past the end is ignored. So is one before the start,
// which a relative seek by a small header size could otherwise reach.
void MemorySeek(ModuleReader& reader, int64_t offset, SeekMode mode) {
  int64_t target = mode == SEEK_ABSOLUTE ? offset : reader.position + offset;
  if (target > reader.length || target < 0) return;
  reader.position = target;
}

void Nothing(ModuleReader&) {}

void FileOpen(ModuleReader& reader) {
  reader.file = nullptr;
  reader.base = nullptr;  // the source is a path, never read as bytes
  reader.length = 0;
  const char* path = static_cast<const char*>(reader.source);
  if (!path) return;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return;
  struct stat info;
  if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
    std::fclose(file);  // existing regular files only: not a directory or a pipe
    return;
  }
  posix_fadvise(fileno(file), 0, 0, POSIX_FADV_SEQUENTIAL);
  reader.file = file;
  reader.length = info.st_size;
}

// A short read leaves the rest of dest as it was.
void FileRead(ModuleReader& reader, void* dest, uint32_t count) {
  if (reader.file) (void)std::fread(dest, 1, count, reader.file);
}

void FileSeek(ModuleReader& reader, int64_t offset, SeekMode mode) {
  if (reader.file) (void)fseeko(reader.file, offset, mode == SEEK_ABSOLUTE ? SEEK_SET : SEEK_CUR);
}

void FileClose(ModuleReader& reader) {
  if (reader.file) std::fclose(reader.file);
  reader.file = nullptr;
}

void ResourceOpen(ModuleReader& reader) {
  const Resource* found = FindResource(reader.module, reader.source);
  reader.base = found ? found->data : nullptr;
  reader.length = found ? found->size : 0;
  reader.position = 0;
}

const ResourceTable* g_resource_tables[kResourceModules];

bool SameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
      return false;
  }
  return *a == *b;
}

}  // namespace

const SourceOps MemorySource = {Nothing, MemoryRead, MemorySeek, Nothing};
const SourceOps FileSource = {FileOpen, FileRead, FileSeek, FileClose};
const SourceOps ResourceSource = {ResourceOpen, MemoryRead, MemorySeek, Nothing};

const SourceOps& ChooseSource(uint32_t flags) {
  if (flags & SOURCE_MEMORY) return MemorySource;
  if (flags & SOURCE_FILE) return FileSource;
  return ResourceSource;
}

void InitReader(ModuleReader& reader, const void* source, uint32_t length_or_module) {
  reader = {};
  reader.source = source;
  reader.base = static_cast<const uint8_t*>(source);
  reader.length = length_or_module;
  reader.module = length_or_module;
}

void SetResourceTable(uint32_t module, const ResourceTable* table) {
  if (module < kResourceModules) g_resource_tables[module] = table;
}

const Resource* FindResource(uint32_t module, const void* name_or_number) {
  if (module >= kResourceModules || !g_resource_tables[module] || !name_or_number) return nullptr;
  const ResourceTable& table = *g_resource_tables[module];
  uintptr_t value = reinterpret_cast<uintptr_t>(name_or_number);
  const char* name = nullptr;
  long number = -1;
  if (value < 0x10000) {
    number = static_cast<long>(value);
  } else {
    name = static_cast<const char*>(name_or_number);
    if (name[0] == '#' && std::isdigit(static_cast<unsigned char>(name[1]))) {
      char* end = nullptr;
      number = std::strtol(name + 1, &end, 10);
      if (*end != '\0' || number > 0xFFFF) return nullptr;
      name = nullptr;
    }
  }
  for (size_t i = 0; i < table.count; ++i) {
    const Resource& r = table.entries[i];
    if (name ? (r.name && SameName(r.name, name)) : (r.number != 0 && r.number == number))
      return &r;
  }
  return nullptr;
}
