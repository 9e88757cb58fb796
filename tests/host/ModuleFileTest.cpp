// The module file's check against shared objects made here: a small one that passes, and the same
// with one fault each; and the look for libraries named from the module's own folder.
#include <gtest/gtest.h>

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ModuleFile.h"

namespace {

namespace fs = std::filesystem;

// An ELF header, two program headers (a segment of the whole file, and the stack's, which holds no
// bytes) and two section headers, in 512 bytes.
struct SharedObject {
  ElfW(Ehdr) header{};
  ElfW(Phdr) segments[2]{};
  ElfW(Shdr) sections[2]{};
  size_t size = 512;

  // The header takes this process's class, byte order and machine, so the unaltered file passes.
  // Program headers follow the ELF header, and zeroed section headers follow them. The load
  // segment covers all 512 bytes from offset 0. The stack segment's offset, 1 GiB, lies far past
  // the end. Because the whole file passes, the check evidently ignores where a segment with no
  // file bytes points.
  SharedObject() {
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = MachineOfThisProgram();
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof header;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = 2;
    header.e_shoff = sizeof header + sizeof segments;
    header.e_shentsize = sizeof(ElfW(Shdr));
    header.e_shnum = 2;
    segments[0].p_type = PT_LOAD;
    segments[0].p_filesz = segments[0].p_memsz = size;
    segments[1].p_type = PT_GNU_STACK;
    segments[1].p_offset = 1u << 30;
  }
  // The e_machine comes from the running program's own ELF header, so the expected machine matches
  // whatever processor the test is built for.
  static ElfW(Half) MachineOfThisProgram() {
    ElfW(Ehdr) own{};
    std::ifstream("/proc/self/exe", std::ios::binary).read(reinterpret_cast<char*>(&own), sizeof own);
    return own.e_machine;
  }
  // The file is zero-padded to size. The headers are copied as one run starting at header, which
  // relies on the three members being adjacent. A size below the header total, such as 0 or 20,
  // cuts the copy short.
  std::string Bytes() const {
    std::string bytes(size, '\0');
    const size_t parts = sizeof header + sizeof segments + sizeof sections;
    std::memcpy(bytes.data(), &header, std::min(size, parts));
    return bytes;
  }
};
// On a 64-bit build the headers take 64 + 2×56 + 2×64 = 304 bytes, leaving room in the 512-byte
// file.
static_assert(sizeof(SharedObject::header) + sizeof(SharedObject::segments) + sizeof(SharedObject::sections) <
              512);

struct FaultCase {
  const char* name;
  std::function<void(SharedObject&)> fault;
  // Each fault changes the object before it is written, and reason is the text expected after the
  // "cannot load module" prefix.
  std::string reason; // empty: the file passes
};
// PrintTo lets gtest show the case name instead of the bytes of a std::function.
void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class SharedObjectCheck : public ::testing::TestWithParam<FaultCase> {};

TEST_P(SharedObjectCheck, RefusesWhatTheLoaderCouldNotMapWhole) {
  const FaultCase& c = GetParam();
  SharedObject object;
  c.fault(object);
  const fs::path path = fs::temp_directory_path() / ("velmo-module-check-" + std::to_string(getpid()));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << object.Bytes();
  std::string error;
  // The file is unlinked right after opening. The descriptor stays usable, and no file is left
  // behind even when an expectation fails.
  const int descriptor = host::OpenModuleFile(path.string(), error);
  fs::remove(path);
  if (c.reason.empty()) {
    EXPECT_GE(descriptor, 0) << error;
    close(descriptor);
    return;
  }
  EXPECT_EQ(descriptor, -1);
  EXPECT_EQ(error, "cannot load module '" + path.string() + "': " + c.reason);
}

// The expected numbers follow from the layout. With a 20-byte file, 20 < 64 for the ELF header. A
// 513-byte segment from offset 0 reaches 513. Program headers at offset 500 reach 500 + 2×56 =
// 612. Seven section headers at offset 176 reach 176 + 7×64 = 624. EM_S390 is machine 22. The
// messages assume a 64-bit host.
INSTANTIATE_TEST_SUITE_P(
    Faults, SharedObjectCheck,
    ::testing::Values(
        FaultCase{"Whole", [](SharedObject&) {}, ""},
        FaultCase{"Empty", [](SharedObject& o) { o.size = 0; }, "the file is empty"},
        FaultCase{"NoELFHeader", [](SharedObject& o) { o.header.e_ident[1] = 'X'; },
                  "it is not a shared object (it has no ELF header)"},
        FaultCase{"ShorterThanItsHeader", [](SharedObject& o) { o.size = 20; },
                  "the file is cut short: it holds 20 bytes, fewer than its ELF header's 64"},
        FaultCase{"OtherClass", [](SharedObject& o) { o.header.e_ident[EI_CLASS] = ELFCLASS32; },
                  "it is a 32-bit shared object, and velmo-host loads 64-bit ones"},
        FaultCase{"OtherByteOrder", [](SharedObject& o) { o.header.e_ident[EI_DATA] = ELFDATA2MSB; },
                  "it is big-endian, and this machine is little-endian"},
        FaultCase{"Executable", [](SharedObject& o) { o.header.e_type = ET_EXEC; },
                  "it is an ELF file but not a shared object: it is an executable"},
        FaultCase{"RelocatableObject", [](SharedObject& o) { o.header.e_type = ET_REL; },
                  "it is an ELF file but not a shared object: it is a relocatable object"},
        FaultCase{"OtherProcessor", [](SharedObject& o) { o.header.e_machine = EM_S390; },
                  "it is built for another processor (ELF machine 22; this one is " +
                      std::to_string(SharedObject::MachineOfThisProgram()) + ")"},
        FaultCase{"NoProgramHeaders", [](SharedObject& o) { o.header.e_phnum = 0; },
                  "its program header table is malformed (0 entries of 56 bytes)"},
        FaultCase{"SegmentPastTheEnd", [](SharedObject& o) { o.segments[0].p_filesz = 513; },
                  "the file is cut short: it holds 512 bytes, and its headers and segments reach byte 513"},
        FaultCase{"SegmentFarPastTheEnd",
                  [](SharedObject& o) {
                    // Offset plus size wraps past the largest value to 7, which a plain comparison
                    // would wrongly take as inside 512 bytes. The check has to catch the overflow
                    // itself.
                    o.segments[0].p_offset = ~ElfW(Off)(0) - 8;
                    o.segments[0].p_filesz = 16;
                  },
                  "the file is cut short: it holds 512 bytes, and its headers point past any length"},
        FaultCase{"ProgramHeadersPastTheEnd", [](SharedObject& o) { o.header.e_phoff = 500; },
                  "the file is cut short: it holds 512 bytes, and its headers and segments reach byte 612"},
        FaultCase{"SectionHeadersPastTheEnd", [](SharedObject& o) { o.header.e_shnum = 7; },
                  "the file is cut short: it holds 512 bytes, and its headers and segments reach byte 624"}),
    [](const auto& info) { return std::string(info.param.name); });

// A module whose libraries or search folders are named from its own folder is loaded by its path,
// since the loader resolves $ORIGIN from the name it loads.
TEST(NamesItsOwnFolder, FindsOriginInTheDynamicStrings) {
  // The helper keeps the embedded NULs of a literal and drops only its final terminator, so each
  // case is a string table with a leading empty string.
  const auto table = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
  // Both $ORIGIN and ${ORIGIN} count, but bare ORIGIN without '$' does not.
  const std::pair<std::string, bool> cases[] = {{table("\0libb.so\0$ORIGIN/lib\0"), true},
                                                {table("\0${ORIGIN}/../lib\0"), true},
                                                {table("\0libb.so\0/usr/lib\0ORIGIN\0"), false}};
  const fs::path path = fs::temp_directory_path() / ("velmo-module-origin-" + std::to_string(getpid()));
  for (const auto& [strings, names] : cases) {
    SharedObject object;
    // The stack segment becomes a dynamic segment at offset 300. Its third entry stays zero, which
    // is DT_NULL and ends the table at 300 + 3×16 = 348, before the strings at 400.
    object.segments[1] = {};
    object.segments[1].p_type = PT_DYNAMIC;
    object.segments[1].p_offset = 300;
    object.segments[1].p_filesz = 3 * sizeof(ElfW(Dyn));
    std::string bytes = object.Bytes();
    ElfW(Dyn) entries[3] = {};
    entries[0].d_tag = DT_STRTAB;
    entries[0].d_un.d_ptr = 400; // the whole file is one segment at address 0
    entries[1].d_tag = DT_STRSZ;
    entries[1].d_un.d_val = strings.size();
    std::memcpy(bytes.data() + 300, entries, sizeof entries);
    bytes.replace(400, strings.size(), strings);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    std::string error;
    // NamesItsOwnFolder reads through the descriptor that OpenModuleFile returned, so the file
    // must first pass the check. The leading NUL is skipped in the failure output.
    const int descriptor = host::OpenModuleFile(path.string(), error);
    ASSERT_GE(descriptor, 0) << error;
    EXPECT_EQ(host::NamesItsOwnFolder(descriptor), names) << strings.substr(1);
    close(descriptor);
  }
  // Each case rewrote the same path with trunc, so a single removal at the end suffices.
  fs::remove(path);
}

} // namespace
