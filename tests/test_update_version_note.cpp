// The program's own version, read from the note that the build puts into the
// program file, and the note reader's behaviour on files it must not trust.

#include "support/TestSupport.h"
#include "update/LocalHttpServer.h"

#include "BuildConfig.h"
#include "core/uFunctions.h"
#include "platform/UniqueHandle.h"
#include "platform/posix/ElfNote.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Checks how a program's version is read from an ELF note, and what comes back when there is no
// usable note. ElfImage builds small images in memory, the tests write them to a temporary folder,
// and the readers get only the path. GetFileVersionStr is tested for the version as text,
// readElfNote for the raw descriptor. One test runs a real probe program instead and takes its
// file away while it runs; named pipes keep the two processes in step.
constexpr std::uint32_t kVersionNoteType = 1;

// Holds a note's content only: noteArea works out the sizes, adds the owner's closing zero and
// pads the fields.
struct Note {
    std::string owner; // without its closing zero
    std::uint32_t type;
    std::string descriptor;
};

enum class Bits { Elf32, Elf64 };
enum class Order { Little, Big };
// An image holds just the one header table named here. The offset and count of the other table
// stay zero in the file header, so the reader has to find the note without it.
enum class FoundThrough { Sections, Segments };

// Writes small ELF images: a file header, one note area, and either a section
// header table (a null entry and the note section) or a program header table
// (one note segment).
class ElfImage {
public:
    ElfImage(Bits bits, Order order)
        : wide_(bits == Bits::Elf64)
        , big_(order == Order::Big)
    {}

    // Each call starts the image afresh. The file header comes first, and its table fields are
    // filled in once the table's place is known. The result is a copy; the image also stays in the
    // object, because noteSectionHeader measures from its end.
    std::string build(const std::vector<Note> &notes, FoundThrough through)
    {
        const std::size_t fileHeaderSize = wide_ ? 64 : 52;
        const std::size_t sectionHeaderSize = wide_ ? 64 : 40;
        const std::size_t programHeaderSize = wide_ ? 56 : 32;
        const std::string area = noteArea(notes);

        image_.assign(fileHeaderSize, '\0');
        // The literal is in two parts because E is a hexadecimal digit: written in one piece, the
        // escape would take it in as "\x7FE".
        image_.replace(0, 4,
                       "\x7F"
                       "ELF");
        // The identification bytes tell the reader how to decode the rest: the class (2 for
        // 64-bit), the byte order (2 for big-endian) and the format version.
        image_[4] = wide_ ? 2 : 1;
        image_[5] = big_ ? 2 : 1;
        image_[6] = 1;

        if (through == FoundThrough::Segments) {
            const std::size_t table = image_.size();
            // The single program header stands between the file header and the notes. In a 64-bit
            // image the table is at 64 and the notes start at 64 + 56 = 120.
            const std::size_t areaOffset = table + programHeaderSize;
            put(wide_ ? 32 : 28, table, address());     // e_phoff
            put(wide_ ? 54 : 42, programHeaderSize, 2); // e_phentsize
            put(wide_ ? 56 : 44, 1, 2);                 // e_phnum
            image_.append(programHeaderSize, '\0');
            put(table, 4, 4);                                       // p_type PT_NOTE
            put(table + (wide_ ? 8 : 4), areaOffset, address());    // p_offset
            put(table + (wide_ ? 32 : 16), area.size(), address()); // p_filesz
            put(table + (wide_ ? 48 : 28), 4, address());           // p_align
            image_ += area;
        } else {
            const std::size_t areaOffset = image_.size();
            image_ += area;
            // Brings the section header table to a multiple of 8. A 32-bit image with 32 bytes of
            // notes ends at 52 + 32 = 84, so 4 zero bytes are added and the table starts at 88.
            // The outer remainder keeps an aligned image from getting 8 needless bytes.
            image_.append((8 - image_.size() % 8) % 8, '\0');
            const std::size_t table = image_.size();
            put(wide_ ? 40 : 32, table, address());     // e_shoff
            put(wide_ ? 58 : 46, sectionHeaderSize, 2); // e_shentsize
            put(wide_ ? 60 : 48, 2, 2);                 // e_shnum
            // The room for both entries must exist before the fields are put in, since write only
            // overwrites bytes that are already there.
            image_.append(2 * sectionHeaderSize, '\0'); // entry 0 stays null
            const std::size_t note = table + sectionHeaderSize;
            put(note + 4, 7, 4);                                   // sh_type SHT_NOTE
            put(note + (wide_ ? 24 : 16), areaOffset, address());  // sh_offset
            put(note + (wide_ ? 32 : 20), area.size(), address()); // sh_size
            put(note + (wide_ ? 48 : 32), 4, address());           // sh_addralign
        }
        return image_;
    }

    // Where the fields of the note section's header (or the only note) sit,
    // for images that are then corrupted on purpose.
    std::size_t noteSectionHeader() const { return image_.size() - (wide_ ? 64 : 40); }
    // Width in bytes of the fields that hold file offsets and sizes, which differs between the two
    // classes.
    std::size_t address() const { return wide_ ? 8 : 4; }

private:
    // Lays the notes one after another, each as three 4-byte numbers, the owner and the
    // descriptor. The sizes written are those before padding, and the owner's counts its closing
    // zero. For "Kestrune" that is 9, so the owner ends at 12 + 9 = 21 and the descriptor starts
    // at 24; with 8 bytes of descriptor the note takes 32.
    std::string noteArea(const std::vector<Note> &notes)
    {
        std::string area;
        for (const Note &note : notes) {
            std::string field(12, '\0');
            write(field, 0, note.owner.size() + 1, 4);
            write(field, 4, note.descriptor.size(), 4);
            write(field, 8, note.type, 4);
            area += field + note.owner + '\0';
            area.append((4 - area.size() % 4) % 4, '\0');
            area += note.descriptor;
            area.append((4 - area.size() % 4) % 4, '\0');
        }
        return area;
    }

    void put(std::size_t offset, std::uint64_t value, std::size_t width) { write(image_, offset, value, width); }

    void write(std::string &bytes, std::size_t offset, std::uint64_t value, std::size_t width) const
    {
        // Takes the value from its lowest byte upwards; big-endian order fills the field from its
        // far end. The value 64 in two bytes becomes 40 00 in little-endian order and 00 40 in
        // big-endian.
        for (std::size_t i = 0; i < width; ++i)
            bytes[offset + (big_ ? width - 1 - i : i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }

    bool wide_;
    bool big_;
    // The image built last. noteSectionHeader is meaningful only after a build through sections,
    // where the note's entry is the last thing in the image.
    std::string image_;
};

// The length is given so that the closing zero counts as part of the descriptor; without it the
// string would end after seven characters.
const Note kVersionNote{"Kestrune", kVersionNoteType, std::string("1.2.0.0\0", 8)};

// The build puts the note into both programs, and in the same way into the
// probe the tests below run; a build without Qt makes the probe and the
// command line alone.
TEST(VersionNote, BuiltProgramsCarryTheirVersion)
{
    EXPECT_EQ(core::GetFileVersionStr(KESTRUNE_VERSION_PROBE), buildconfig::kVersionText);
#if defined(KESTRUNE_BUILT_PROGRAM)
    EXPECT_EQ(core::GetFileVersionStr(KESTRUNE_BUILT_PROGRAM), buildconfig::kVersionText);
#endif
#if defined(KESTRUNE_BUILT_WINDOW)
    EXPECT_EQ(core::GetFileVersionStr(KESTRUNE_BUILT_WINDOW), buildconfig::kVersionText);
#endif
}

// The next line a descriptor gives, without its line end; what came before
// the end of the output when no line end came.
std::string nextLine(const platform::UniqueHandle &from)
{
    // Reads one byte at a time so that nothing after the line end is taken from the pipe and lost
    // to the next call. Each read waits until a byte arrives or the writing side is closed.
    std::string line;
    char c = 0;
    while (::read(from.get(), &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

TEST(VersionNote, RunningProgramKeepsItsVersionAfterItsFileIsDeletedOrReplaced)
{
    // The server publishes the version the program was built with: there is
    // nothing new to announce, whatever became of the program's file.
    const std::string ownVersion = buildconfig::kVersionText;
    testhttp::LocalHttpServer server(testhttp::Reply::ok("Version=" + ownVersion + "\r\n"));
    ASSERT_TRUE(server.isListening());
    const struct {
        const char *what;
        const char *replacement; // nothing: the file is deleted
    } cases[] = {
        {"deleted", nullptr},
        {"replaced by an upgrade", KESTRUNE_VERSION_PROBE_UPGRADED},
    };
    for (const char *proxy : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        ::unsetenv(proxy);
    for (const auto &fate : cases) {
        SCOPED_TRACE(fate.what);
        const testsupport::TempTree tree;
        const std::string program = tree.path("kestrune");
        ASSERT_TRUE(std::filesystem::copy_file(KESTRUNE_VERSION_PROBE, program));
        // The probe talks through two named pipes: it says what it has to say
        // into one, and waits for the word to ask on the other.
        const std::string said = tree.path("said");
        const std::string go = tree.path("go");
        ASSERT_EQ(::mkfifo(said.c_str(), 0600), 0);
        ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);

        testsupport::ChildLaunch launch;
        launch.arguments = {go};
        launch.environment = {{"KESTRUNE_VERSION_URL", server.url()}};
        launch.stdoutFile = said;
        testsupport::ChildProgram probe(program, launch);
        ASSERT_GT(probe.pid(), 0);
        // Opening a named pipe for reading waits until a writer has it open. The "ready" line then
        // shows that the probe is running, so the file is not taken away before its start.
        const platform::UniqueHandle saying(::open(said.c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(saying.valid());
        ASSERT_EQ(nextLine(saying), "ready");

        ASSERT_EQ(std::remove(program.c_str()), 0);
        if (fate.replacement != nullptr) {
            // The upgrade is copied under another name and then renamed into place, so the path
            // leads to a different file and the one the probe runs from is not written to.
            const std::string upgrade = program + ".new";
            ASSERT_TRUE(std::filesystem::copy_file(fate.replacement, upgrade));
            ASSERT_EQ(std::rename(upgrade.c_str(), program.c_str()), 0);
            // Makes sure that the path now gives another version; otherwise the case would pass
            // without proving anything.
            ASSERT_EQ(core::GetFileVersionStr(program), "9.9.9.9");
        }
        {
            // This open waits in turn until the probe has the pipe open for reading. The block
            // closes the writing end before the answer is awaited.
            const platform::UniqueHandle asking(::open(go.c_str(), O_WRONLY | O_CLOEXEC));
            ASSERT_EQ(::write(asking.get(), "ask\n", 4), 4);
        }
        // Nothing between the brackets means that the published version equals the probe's own.
        EXPECT_EQ(nextLine(saying), "[]");
        EXPECT_EQ(probe.finish().status, 0);
    }
}

// A single space, not an empty string, stands for "no version". The script even contains a version
// as text, which must not count, and the last file is well formed but holds only a note of another
// owner and type.
TEST(VersionNote, FileWithoutReadableVersionGivesOneSpace)
{
    const testsupport::TempTree tree;
    const struct {
        const char *what;
        platform::NativePath file;
    } cases[] = {
        {"missing file", tree.path("absent")},
        {"a folder", tree.root()},
        {"not an ELF file", tree.writeFile("script", "#!/bin/sh\necho Version=1.2.0.0\n")},
        {"ELF file without the note",
         tree.writeFile("plain",
                        ElfImage(Bits::Elf64, Order::Little).build({{"GNU", 3, "abcd"}}, FoundThrough::Sections))},
    };
    for (const auto &noVersion : cases)
        EXPECT_EQ(core::GetFileVersionStr(noVersion.file), " ") << noVersion.what;
}

// Each part must lie between 0 and 65535, and there must be exactly four. The parts are read as
// numbers and written out again, which is why "01" comes back as "1".
TEST(VersionNote, VersionTextMustBeFourNumbers)
{
    const testsupport::TempTree tree;
    const struct {
        const char *descriptor;
        const char *expected;
    } cases[] = {
        {"1.2.0.0", "1.2.0.0"},
        {"01.2.0.0", "1.2.0.0"}, // written back as a version block gives it
        {"65535.0.0.1", "65535.0.0.1"},
        {"1.2.0", " "},
        {"1.2.0.0.0", " "},
        {"1.2.0.65536", " "},
        {"1.2.-1.0", " "},
        {"1..0.0", " "},
        {"", " "},
    };
    for (const auto &version : cases) {
        const std::string image =
            ElfImage(Bits::Elf64, Order::Little)
                .build({{"Kestrune", kVersionNoteType, version.descriptor}}, FoundThrough::Sections);
        EXPECT_EQ(core::GetFileVersionStr(tree.writeFile("program", image)), version.expected) << version.descriptor;
    }
}

TEST(ElfNoteReader, FindsTheNoteInEveryLayout)
{
    const testsupport::TempTree tree;
    // The two decoys come first, so the reader has to compare both owner and type and step
    // correctly over the padding of the notes it passes by.
    const std::vector<Note> notes = {{"GNU", kVersionNoteType, "gnu!"}, // other owner, same type
                                     {"Kestrune", 2, "not this"},       // our owner, other type
                                     kVersionNote};
    for (const Bits bits : {Bits::Elf32, Bits::Elf64}) {
        for (const Order order : {Order::Little, Order::Big}) {
            for (const FoundThrough through : {FoundThrough::Sections, FoundThrough::Segments}) {
                const std::string image = ElfImage(bits, order).build(notes, through);
                EXPECT_EQ(platform::readElfNote(tree.writeFile("program", image), "Kestrune", kVersionNoteType),
                          kVersionNote.descriptor)
                    << "64-bit " << (bits == Bits::Elf64) << ", big-endian " << (order == Order::Big) << ", segments "
                    << (through == FoundThrough::Segments);
            }
        }
    }
}

// Cuts the image at each length short of the full one. With sections the cut first takes bytes
// from the header table at the end; with segments it takes them from the descriptor itself. A
// shortened descriptor must never be returned.
TEST(ElfNoteReader, TruncatedFileGivesNothingOrTheWholeNote)
{
    const testsupport::TempTree tree;
    for (const FoundThrough through : {FoundThrough::Sections, FoundThrough::Segments}) {
        const std::string image = ElfImage(Bits::Elf64, Order::Big).build({kVersionNote}, through);
        for (std::size_t length = 0; length < image.size(); ++length) {
            const auto found =
                platform::readElfNote(tree.writeFile("program", image.substr(0, length)), "Kestrune", kVersionNoteType);
            EXPECT_TRUE(!found || *found == kVersionNote.descriptor) << "length " << length;
        }
    }
}

TEST(ElfNoteReader, MalformedHeadersGiveNothing)
{
    const testsupport::TempTree tree;
    enum Field { SectionOffset, SectionSize, SectionEntrySize, NoteNameSize, NoteDescriptorSize };
    const struct {
        const char *what;
        Field field;
        std::uint64_t value;
    } cases[] = {
        {"note area past the end of the file", SectionOffset, 0xFFFF'FFFF'FFFF'FFF0},
        {"note area of absurd size", SectionSize, 0x7FFF'FFFF'FFFF'FFFF},
        {"section headers too small to hold one", SectionEntrySize, 8},
        {"owner name longer than the area", NoteNameSize, 0xFFFF'FFFF},
        {"descriptor longer than the area", NoteDescriptorSize, 0xFFFF'FFF0},
    };
    for (const auto &malformed : cases) {
        ElfImage writer(Bits::Elf64, Order::Little);
        std::string image = writer.build({kVersionNote}, FoundThrough::Sections);
        const std::size_t section = writer.noteSectionHeader();
        // The notes directly follow the 64-byte file header. The owner's size is therefore at 64
        // and the descriptor's at 68.
        const std::size_t noteArea = 64;
        // Changes the copy that build returned, in little-endian order only, which matches the
        // image made above.
        const auto put = [&image](std::size_t offset, std::uint64_t value, std::size_t width) {
            for (std::size_t i = 0; i < width; ++i)
                image[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        };
        switch (malformed.field) {
        case SectionOffset:
            put(section + 24, malformed.value, 8);
            break;
        case SectionSize:
            put(section + 32, malformed.value, 8);
            break;
        case SectionEntrySize:
            put(58, malformed.value, 2);
            break;
        case NoteNameSize:
            put(noteArea, malformed.value, 4);
            break;
        case NoteDescriptorSize:
            put(noteArea + 4, malformed.value, 4);
            break;
        }
        EXPECT_EQ(platform::readElfNote(tree.writeFile("program", image), "Kestrune", kVersionNoteType), std::nullopt)
            << malformed.what;
    }
}

} // namespace
