/*
 * Decides whether a module file is a whole shared object for this machine before the dynamic
 * loader maps it. OpenModuleFile stats the path and refuses anything but a regular file. It then
 * opens the file without blocking, checks the descriptor again with fstat and runs
 * CheckSharedObject on it, so the checks apply to the file held rather than to whatever the path
 * names later. CheckSharedObject reads the ELF header and program headers through ReadAt and
 * compares the furthest byte any table or segment reaches with the file's length.
 * NamesItsOwnFolder reads the same headers again to search the dynamic string table for $ORIGIN.
 */
#include "ModuleFile.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace host {

namespace {

// The processor this program runs on, as an ELF header names it; 0 where it is not known here, and
// the loader's own check stands alone.
#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr int kMachine = EM_386;
#elif defined(__arm__)
constexpr int kMachine = EM_ARM;
#elif defined(__riscv)
constexpr int kMachine = EM_RISCV;
#elif defined(__powerpc64__)
constexpr int kMachine = EM_PPC64;
#else
constexpr int kMachine = 0;
#endif

// An 8-byte address means a 64-bit process, so only ELFCLASS64 files match it.
constexpr unsigned char kClass = sizeof(ElfW(Addr)) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

// Loops because pread may return fewer bytes than asked; it retries on EINTR and resumes after a
// short read. A read that reaches end of file returns 0 and sets no errno, which is why callers
// fall back to EIO when errno is 0.
bool ReadAt(int descriptor, uint64_t offset, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t got = pread(descriptor, bytes, size, off_t(offset));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      return false;
    bytes += got;
    offset += uint64_t(got);
    size -= size_t(got);
  }
  return true;
}

// The end of count entries of entrySize bytes from offset, or UINT64_MAX where that overflows.
uint64_t TableEnd(uint64_t offset, uint64_t count, uint64_t entrySize) {
  // Tests the sum without computing it: offset + count * entrySize exceeds UINT64_MAX exactly when
  // count > (UINT64_MAX - offset) / entrySize. With offset 64 and entrySize 8, a count of 2^62
  // overflows and yields UINT64_MAX. An entrySize of 0 yields offset.
  if (entrySize != 0 && count > (UINT64_MAX - offset) / entrySize)
    return UINT64_MAX;
  return offset + count * entrySize;
}

// Asked only once e_type is known not to be ET_DYN, so it has no case for shared objects.
const char* TypeName(unsigned type) {
  switch (type) {
  case ET_REL:
    return "a relocatable object";
  case ET_EXEC:
    return "an executable";
  case ET_CORE:
    return "a core dump";
  default:
    return "of an unknown type";
  }
}

// Given only modes that failed S_ISREG; symbolic links need no case because stat and fstat follow
// them.
const char* KindName(mode_t mode) {
  if (S_ISDIR(mode))
    return "a folder";
  if (S_ISFIFO(mode))
    return "a pipe";
  if (S_ISCHR(mode) || S_ISBLK(mode))
    return "a device";
  if (S_ISSOCK(mode))
    return "a socket";
  return "not a regular file";
}

} // namespace

// Checks run in a fixed order and the first failure sets why. Class and byte order come before any
// multi-byte field is read as a native integer.
bool CheckSharedObject(int descriptor, std::string& why) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0) {
    why = std::strerror(errno);
    return false;
  }
  const uint64_t size = uint64_t(info.st_size);
  if (size == 0) {
    why = "the file is empty";
    return false;
  }
  ElfW(Ehdr) header{};
  // For a file shorter than a header, only its first min(size, SELFMAG) bytes are compared. A
  // 3-byte file whose bytes match the first three of ELFMAG is reported as cut short, and any
  // other as not ELF. The zeroed header keeps unread bytes defined.
  if (size < sizeof header) {
    if (!ReadAt(descriptor, 0, &header, std::min<size_t>(size, SELFMAG)) ||
        std::memcmp(header.e_ident, ELFMAG, std::min<size_t>(size, SELFMAG)) != 0) {
      why = "it is not a shared object (it has no ELF header)";
      return false;
    }
    why = "the file is cut short: it holds " + std::to_string(size) + " bytes, fewer than its ELF header's " +
          std::to_string(sizeof header);
    return false;
  }
  if (!ReadAt(descriptor, 0, &header, sizeof header)) {
    why = std::string("its header cannot be read: ") + std::strerror(errno ? errno : EIO);
    return false;
  }
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "it is not a shared object (it has no ELF header)";
    return false;
  }
  if (header.e_ident[EI_CLASS] != kClass) {
    why = std::string("it is a ") + (header.e_ident[EI_CLASS] == ELFCLASS32 ? "32-bit" : "64-bit") +
          " shared object, and velmo-host loads " + (kClass == ELFCLASS64 ? "64-bit" : "32-bit") + " ones";
    return false;
  }
  if (header.e_ident[EI_DATA] != kByteOrder) {
    why = std::string("it is ") + (header.e_ident[EI_DATA] == ELFDATA2MSB ? "big" : "little") +
          "-endian, and this machine is " + (kByteOrder == ELFDATA2LSB ? "little" : "big") + "-endian";
    return false;
  }
  if (header.e_type != ET_DYN) {
    why = std::string("it is an ELF file but not a shared object: it is ") + TypeName(header.e_type);
    return false;
  }
  // A kMachine of 0 skips this check.
  if (kMachine != 0 && header.e_machine != kMachine) {
    why = "it is built for another processor (ELF machine " + std::to_string(header.e_machine) +
          "; this one is " + std::to_string(kMachine) + ")";
    return false;
  }
  // The entries are read as native Phdr structs at that stride, so any other entry size would
  // misread every header after the first.
  if (header.e_phnum == 0 || header.e_phentsize != sizeof(ElfW(Phdr))) {
    why = "its program header table is malformed (" + std::to_string(header.e_phnum) + " entries of " +
          std::to_string(header.e_phentsize) + " bytes)";
    return false;
  }

  // Everything the file must hold: the program headers, every segment's bytes in the file, and the
  // section headers (one entry at least: a count of 0 there means the count lies in the first).
  uint64_t needed = TableEnd(header.e_phoff, header.e_phnum, header.e_phentsize);
  // An e_shoff of 0 means no section headers. Otherwise at least one entry of at least a native
  // Shdr is required: on 64-bit, e_shoff 1000 with e_shnum 0 needs 1064 bytes.
  if (header.e_shoff != 0)
    needed = std::max(needed, TableEnd(header.e_shoff, std::max<uint64_t>(header.e_shnum, 1),
                                       std::max<uint64_t>(header.e_shentsize, sizeof(ElfW(Shdr)))));
  // Program headers are read only when their table lies within the file, so every read in this
  // loop stays inside it.
  if (needed <= size) {
    for (unsigned i = 0; i < header.e_phnum; ++i) {
      ElfW(Phdr) segment{};
      if (!ReadAt(descriptor, header.e_phoff + uint64_t(i) * sizeof segment, &segment, sizeof segment)) {
        why = std::string("its program headers cannot be read: ") + std::strerror(errno ? errno : EIO);
        return false;
      }
      // A segment with no file bytes needs none. Otherwise it needs p_offset + p_filesz bytes:
      // offset 4096 with 8192 bytes needs 12288.
      if (segment.p_filesz > 0)
        needed = std::max(needed, TableEnd(segment.p_offset, 1, segment.p_filesz));
    }
  }
  if (needed > size) {
    why = "the file is cut short: it holds " + std::to_string(size) + " bytes, and its " +
          (needed == UINT64_MAX ? std::string("headers point past any length")
                                : "headers and segments reach byte " + std::to_string(needed));
    return false;
  }
  return true;
}

// Any failed read, or no program headers at all, yields false.
bool NamesItsOwnFolder(int descriptor) {
  ElfW(Ehdr) header{};
  if (!ReadAt(descriptor, 0, &header, sizeof header))
    return false;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (segments.empty() ||
      !ReadAt(descriptor, header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr))))
    return false;
  // The dynamic section's string table, found by its address in the segment that holds it.
  uint64_t tableAddress = 0, tableSize = 0;
  // DT_STRTAB holds a virtual address, not a file offset. Where several dynamic entries name it,
  // the last one read wins.
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_DYNAMIC)
      continue;
    std::vector<ElfW(Dyn)> entries(segment.p_filesz / sizeof(ElfW(Dyn)));
    if (!ReadAt(descriptor, segment.p_offset, entries.data(), entries.size() * sizeof(ElfW(Dyn))))
      return false;
    for (const ElfW(Dyn) & entry : entries) {
      if (entry.d_tag == DT_STRTAB)
        tableAddress = entry.d_un.d_ptr;
      else if (entry.d_tag == DT_STRSZ)
        tableSize = entry.d_un.d_val;
    }
  }
  // Maps the address to a file offset through the PT_LOAD segment whose file bytes contain it.
  // With p_vaddr 65536, p_offset 4096 and an address of 66000, the table starts at offset 4560.
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_LOAD || tableAddress < segment.p_vaddr ||
        tableAddress - segment.p_vaddr >= segment.p_filesz)
      continue;
    const uint64_t offset = segment.p_offset + (tableAddress - segment.p_vaddr);
    // The length is clipped to the bytes left in that segment, so a DT_STRSZ larger than the
    // segment reads only to its end. Only the first segment that contains the address is read.
    std::string table(std::min<uint64_t>(tableSize, segment.p_filesz - (tableAddress - segment.p_vaddr)),
                      '\0');
    if (!ReadAt(descriptor, offset, table.data(), table.size()))
      return false;
    // Symbol names hold no '$': only paths do.
    return table.find("$ORIGIN") != std::string::npos || table.find("${ORIGIN}") != std::string::npos;
  }
  return false;
}

int OpenModuleFile(const std::string& path, std::string& error) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // ENOENT and ENOTDIR both mean that no file is found at the path; any other error is reported
    // with its system text.
    error = errno == ENOENT || errno == ENOTDIR
                ? "module file '" + path + "' does not exist"
                : "cannot read module '" + path + "': " + std::strerror(errno);
    return -1;
  }
  // Nothing but a regular file is opened: opening a pipe or a device can wait, or act on it.
  if (!S_ISREG(info.st_mode)) {
    error = "cannot load module '" + path + "': it is " + KindName(info.st_mode) + ", not a module file";
    return -1;
  }
  // Without waiting, should a pipe have taken the file's place since; what is checked from here on is
  // the file that this descriptor holds.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    error = "cannot read module '" + path + "': " + std::strerror(errno);
    return -1;
  }
  std::string why;
  // If fstat fails, info still holds the earlier stat result, which was regular, so the strerror
  // branch reports that failure.
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = S_ISREG(info.st_mode) ? std::string(std::strerror(errno))
                                : std::string("it is ") + KindName(info.st_mode) + ", not a module file";
  } else {
    // The result is not needed: CheckSharedObject sets why only when it fails, and why starts
    // empty.
    CheckSharedObject(descriptor, why);
  }
  if (!why.empty()) {
    error = "cannot load module '" + path + "': " + why;
    // The descriptor is closed on every failure after the open; on success the caller owns it.
    close(descriptor);
    return -1;
  }
  return descriptor;
}

} // namespace host
