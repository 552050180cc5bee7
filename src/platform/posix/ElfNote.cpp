// The ELF note reader: section and program headers of 32- and 64-bit files of either byte order.
#include "platform/posix/ElfNote.h"

#include "platform/UniqueHandle.h"

#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <limits>

namespace platform {

namespace {

// Note areas are small (a few hundred bytes in practice); a header that claims
// more is not worth reading and may be an attempt to make us allocate.
constexpr std::uint64_t kMaxNoteAreaSize = 1U << 20;

constexpr std::string_view kElfMagic = "\x7F"
                                       "ELF";
constexpr std::uint32_t kSectionTypeNote = 7; // SHT_NOTE
constexpr std::uint32_t kSegmentTypeNote = 4; // PT_NOTE

// Random access to the bytes of a regular file. A read that would go past the
// end gives nothing.
class FileSource final {
public:
    explicit FileSource(const NativePath &path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
    {
        struct stat info {};
        // Only regular files: a FIFO or device named here must not block us.
        if (fd_.valid() && (::fstat(fd_.get(), &info) != 0 || !S_ISREG(info.st_mode)))
            fd_.reset();
        if (fd_.valid())
            size_ = static_cast<std::uint64_t>(info.st_size);
    }

    bool isOpen() const { return fd_.valid(); }

    std::optional<std::string> read(std::uint64_t offset, std::uint64_t length) const
    {
        if (!fd_.valid() || offset > size_ || length > size_ - offset)
            return std::nullopt;
        std::string bytes(static_cast<std::size_t>(length), '\0');
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(fd_.get(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (got <= 0)
                return std::nullopt; // an error, or the file shrank under us
            done += static_cast<std::size_t>(got);
        }
        return bytes;
    }

private:
    UniqueHandle fd_;
    std::uint64_t size_ = 0;
};

// Reads fixed-size fields out of one header in the file's byte order.
class FieldReader {
public:
    FieldReader(std::string_view bytes, bool bigEndian)
        : bytes_(bytes)
        , bigEndian_(bigEndian)
    {}

    // The caller has checked that the header is long enough.
    std::uint64_t get(std::size_t offset, std::size_t width) const
    {
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte = static_cast<unsigned char>(bytes_[offset + (bigEndian_ ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

private:
    std::string_view bytes_;
    bool bigEndian_;
};

// Where the fields sit in the headers of one ELF class (32 or 64 bits).
// Where a header table (sections or segments) is described in the file
// header, and where a note area is described in one of its entries.
struct HeaderTable {
    std::size_t offsetField, entrySizeField, countField; // in the file header
    std::size_t entrySize;                               // smallest entry we read
    std::size_t typeField;                               // 4 bytes in the entry
    std::uint64_t noteType;
    std::size_t areaOffsetField, areaSizeField, areaAlignField; // address-wide, in the entry
};

struct ElfLayout {
    std::size_t fileHeaderSize;
    std::size_t addressWidth; // width of offsets and sizes
    HeaderTable sections;
    HeaderTable segments;
};

constexpr ElfLayout kElf32{
    52, 4, {32, 46, 48, 40, 4, kSectionTypeNote, 16, 20, 32}, {28, 42, 44, 32, 0, kSegmentTypeNote, 4, 16, 28}};
constexpr ElfLayout kElf64{
    64, 8, {40, 58, 60, 64, 4, kSectionTypeNote, 24, 32, 48}, {32, 54, 56, 56, 0, kSegmentTypeNote, 8, 32, 48}};

// One area of the file that holds notes.
struct NoteArea {
    std::uint64_t offset;
    std::uint64_t size;
    std::uint64_t alignment;
};

std::uint64_t roundUp(std::uint64_t value, std::uint64_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

// Walks the notes of one area: each is the owner's size, the descriptor's
// size and the type, then the owner name and the descriptor, each padded to
// the area's alignment.
std::optional<std::string> findInNoteArea(std::string_view area, bool bigEndian, std::uint64_t alignment,
                                          std::string_view owner, std::uint32_t type)
{
    constexpr std::uint64_t kNoteHeaderSize = 12;
    std::uint64_t position = 0;
    while (area.size() - position >= kNoteHeaderSize) {
        const FieldReader header(area.substr(static_cast<std::size_t>(position)), bigEndian);
        const std::uint64_t nameSize = header.get(0, 4);
        const std::uint64_t descriptorSize = header.get(4, 4);
        const auto noteType = static_cast<std::uint32_t>(header.get(8, 4));
        position += kNoteHeaderSize;

        const std::uint64_t left = area.size() - position;
        if (nameSize > left || roundUp(nameSize, alignment) > left)
            return std::nullopt;
        std::string_view name = area.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(nameSize));
        position += roundUp(nameSize, alignment);

        const std::uint64_t leftForDescriptor = area.size() - position;
        if (descriptorSize > leftForDescriptor)
            return std::nullopt;
        const std::string_view descriptor =
            area.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(descriptorSize));
        // The last note's padding may be missing at the very end of the area.
        position = std::min<std::uint64_t>(area.size(), position + roundUp(descriptorSize, alignment));

        if (const auto end = name.find('\0'); end != std::string_view::npos)
            name = name.substr(0, end);
        if (noteType == type && name == owner)
            return std::string(descriptor);
    }
    return std::nullopt;
}

std::optional<std::string> findInArea(const FileSource &source, const NoteArea &area, bool bigEndian,
                                      std::string_view owner, std::uint32_t type)
{
    if (area.size > kMaxNoteAreaSize)
        return std::nullopt;
    const auto bytes = source.read(area.offset, area.size);
    if (!bytes)
        return std::nullopt;
    // Notes are 4-byte aligned, but for areas that declare 8 (as some 64-bit
    // toolchains write them).
    return findInNoteArea(*bytes, bigEndian, area.alignment == 8 ? 8 : 4, owner, type);
}

// The i-th entry of a header table, or nothing when the table is malformed.
std::optional<std::string> readTableEntry(const FileSource &source, std::uint64_t tableOffset, std::uint64_t entrySize,
                                          std::uint64_t index, std::size_t neededSize)
{
    if (entrySize < neededSize)
        return std::nullopt;
    const std::uint64_t step = index * entrySize; // both are at most 16 bits wide: no overflow
    if (tableOffset > std::numeric_limits<std::uint64_t>::max() - step)
        return std::nullopt;
    return source.read(tableOffset + step, neededSize);
}

// Looks through the note areas that one header table names.
std::optional<std::string> findInTable(const FileSource &source, const FieldReader &fileHeader,
                                       const HeaderTable &table, std::size_t width, bool bigEndian,
                                       std::string_view owner, std::uint32_t type)
{
    const std::uint64_t tableOffset = fileHeader.get(table.offsetField, width);
    const std::uint64_t entrySize = fileHeader.get(table.entrySizeField, 2);
    const std::uint64_t count = tableOffset == 0 ? 0 : fileHeader.get(table.countField, 2);
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto entryBytes = readTableEntry(source, tableOffset, entrySize, i, table.entrySize);
        if (!entryBytes)
            break;
        const FieldReader entry(*entryBytes, bigEndian);
        if (entry.get(table.typeField, 4) != table.noteType)
            continue;
        const NoteArea area{entry.get(table.areaOffsetField, width), entry.get(table.areaSizeField, width),
                            entry.get(table.areaAlignField, width)};
        if (auto found = findInArea(source, area, bigEndian, owner, type))
            return found;
    }
    return std::nullopt;
}

std::optional<std::string> findElfNoteIn(const FileSource &source, std::string_view owner, std::uint32_t type)
{
    const auto ident = source.read(0, 16);
    if (!ident || std::string_view(*ident).substr(0, 4) != kElfMagic)
        return std::nullopt;
    const char elfClass = (*ident)[4];
    const char byteOrder = (*ident)[5];
    if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2))
        return std::nullopt;
    const ElfLayout &layout = elfClass == 1 ? kElf32 : kElf64;
    const bool bigEndian = byteOrder == 2;

    const auto fileHeaderBytes = source.read(0, layout.fileHeaderSize);
    if (!fileHeaderBytes)
        return std::nullopt;
    const FieldReader fileHeader(*fileHeaderBytes, bigEndian);
    const std::size_t width = layout.addressWidth;

    // Sections first: they name the note areas exactly. Then the note
    // segments, which a file stripped of its section headers still has.
    for (const HeaderTable *table : {&layout.sections, &layout.segments}) {
        if (auto found = findInTable(source, fileHeader, *table, width, bigEndian, owner, type))
            return found;
    }
    return std::nullopt;
}

// A search of the running program's loaded note segments.
struct LoadedNoteSearch {
    std::string_view owner;
    std::uint32_t type;
    std::optional<std::string> found;
};

int searchProgramSegments(dl_phdr_info *object, std::size_t, void *data)
{
    auto &search = *static_cast<LoadedNoteSearch *>(data);
    for (ElfW(Half) i = 0; i < object->dlpi_phnum && !search.found; ++i) {
        const ElfW(Phdr) &segment = object->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE || segment.p_memsz > kMaxNoteAreaSize)
            continue;
        const std::string_view area(reinterpret_cast<const char *>(object->dlpi_addr + segment.p_vaddr),
                                    static_cast<std::size_t>(segment.p_memsz));
        search.found = findInNoteArea(area, std::endian::native == std::endian::big, segment.p_align == 8 ? 8 : 4,
                                      search.owner, search.type);
    }
    // The program itself comes first, before the libraries it loaded: stop.
    return 1;
}

} // namespace

std::optional<std::string> findRunningProgramNote(std::string_view owner, std::uint32_t type)
{
    LoadedNoteSearch search{owner, type, std::nullopt};
    ::dl_iterate_phdr(searchProgramSegments, &search);
    return search.found;
}

std::optional<std::string> readElfNote(const NativePath &file, std::string_view owner, std::uint32_t type)
{
    const FileSource source(file);
    if (!source.isOpen())
        return std::nullopt;
    return findElfNoteIn(source, owner, type);
}

} // namespace platform
