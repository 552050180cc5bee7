#include "platform/RegistryFile.h"

#include "platform/posix/UniqueFd.h"

#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace platform {

// ---------------------------------------------------------------------------
// The document

const RegistryValue *RegistryKey::find(const QString &name) const
{
    for (const RegistryValue &value : values) {
        if (value.name.compare(name, Qt::CaseInsensitive) == 0)
            return &value;
    }
    return nullptr;
}

void RegistryKey::set(RegistryValue value)
{
    for (RegistryValue &stored : values) {
        if (stored.name.compare(value.name, Qt::CaseInsensitive) == 0) {
            stored.type = value.type;
            stored.data = std::move(value.data);
            return;
        }
    }
    values.push_back(std::move(value));
}

const RegistryKey *RegistryDocument::find(const QString &path) const
{
    for (const RegistryKey &key : keys) {
        if (key.path.compare(path, Qt::CaseInsensitive) == 0)
            return &key;
    }
    return nullptr;
}

RegistryKey &RegistryDocument::findOrAdd(const QString &path)
{
    for (RegistryKey &key : keys) {
        if (key.path.compare(path, Qt::CaseInsensitive) == 0)
            return key;
    }
    keys.push_back(RegistryKey{path, {}});
    return keys.back();
}

namespace {

// Kept free of objects that need constructing, so that the store works even
// from other objects' static initialisation.
constexpr QLatin1String kHeader("Windows Registry Editor Version 5.00");

// Lines longer than this are continued with a trailing backslash, as regedit
// wraps its hex lists.
constexpr qsizetype kWrapColumn = 80;

// Larger files are not read: no store of a handful of settings comes near,
// and reading an arbitrary large file into memory is not worth the risk.
constexpr std::size_t kMaxStoreSize = std::size_t{16} * 1024 * 1024;

// --- Text of the file ------------------------------------------------------

QString utf16Text(std::string_view bytes, bool littleEndian)
{
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size() / 2));
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        text.append(QChar(littleEndian ? static_cast<char16_t>(first | second << 8)
                                       : static_cast<char16_t>(second | first << 8)));
    }
    return text;
}

// False when a surrogate stands without its partner: such a text has no
// UTF-8 form, so it could not be written back as it was read.
bool isWellFormedUtf16(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return false;
    }
    return true;
}

bool startsWith(std::string_view bytes, std::string_view prefix)
{
    return bytes.substr(0, prefix.size()) == prefix;
}

// The file's text, or nullopt when its bytes are not text in one of the
// encodings the store accepts.
std::optional<QString> decodeStoreText(std::string_view bytes)
{
    QString text;
    if (startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF")) {
        if (bytes.size() % 2 != 0)
            return std::nullopt;
        text = utf16Text(bytes.substr(2), bytes[0] == '\xFF');
        if (!isWellFormedUtf16(text))
            return std::nullopt;
    } else {
        if (startsWith(bytes, "\xEF\xBB\xBF"))
            bytes.remove_prefix(3);
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        if (decoder.hasError())
            return std::nullopt;
    }
    // A zero character means binary data, never a hand-edited text.
    if (text.contains(QChar(u'\0')))
        return std::nullopt;
    return text;
}

// --- Value data --------------------------------------------------------------

std::string utf16leBytes(const QString &text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()) * 2);
    for (const QChar c : text) {
        bytes.push_back(static_cast<char>(c.unicode() & 0xFF));
        bytes.push_back(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

std::string registryStringData(const QString &text)
{
    return utf16leBytes(text) + std::string(2, '\0');
}

std::string dwordData(std::uint32_t number)
{
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return bytes;
}

std::uint32_t dwordOf(std::string_view data)
{
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 4; ++i)
        number |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return number;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// 1 to 8 hex digits and nothing else.
std::optional<std::uint32_t> parseHexNumber(QStringView digits)
{
    if (digits.isEmpty() || digits.size() > 8)
        return std::nullopt;
    std::uint32_t number = 0;
    for (const QChar c : digits) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return std::nullopt;
        number = number << 4 | static_cast<std::uint32_t>(digit);
    }
    return number;
}

// "01,ab, 7f" (a trailing comma tolerated) as bytes.
std::optional<std::string> parseHexList(QStringView list)
{
    std::string bytes;
    const QStringView trimmed = list.trimmed();
    if (trimmed.isEmpty())
        return bytes;
    const auto pieces = trimmed.split(u',');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const QStringView piece = pieces[i].trimmed();
        if (piece.isEmpty() && i + 1 == pieces.size() && i > 0)
            break;
        const auto number = parseHexNumber(piece);
        if (!number || piece.size() > 2)
            return std::nullopt;
        bytes.push_back(static_cast<char>(*number));
    }
    return bytes;
}

// A quoted name or string starting at text[pos] == '"'. Only \\ and \" are
// escapes; any other backslash stands for itself, as hand-written Windows
// paths often have it. Moves pos past the closing quote.
std::optional<QString> parseQuoted(QStringView text, qsizetype &pos)
{
    QString result;
    for (++pos; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c == u'"') {
            ++pos;
            return result;
        }
        if (c == u'\\' && pos + 1 < text.size() && (text[pos + 1] == u'\\' || text[pos + 1] == u'"'))
            ++pos;
        result.append(text[pos]);
    }
    return std::nullopt;
}

QString quoted(const QString &text)
{
    QString result = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            result.append(u'\\');
        result.append(c);
    }
    result.append(u'"');
    return result;
}

// The text of REG_SZ data when the quoted form gives back exactly these bytes:
// one terminating zero, no other zero, no line break, valid UTF-16.
std::optional<QString> quotableText(std::string_view data)
{
    if (data.size() < 2 || data.size() % 2 != 0)
        return std::nullopt;
    const QString text = utf16Text(data, true);
    if (text.back() != QChar(u'\0'))
        return std::nullopt;
    const QString body = text.left(text.size() - 1);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'\0' || c == u'\r' || c == u'\n')
            return std::nullopt;
        if (c.isHighSurrogate()) {
            if (i + 1 >= body.size() || !body[i + 1].isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (c.isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return body;
}

// A name folded the way QString::compare(..., Qt::CaseInsensitive) folds it,
// one code point at a time, so that two names equal without regard to case
// fold to the same text.
QString foldedName(const QString &name)
{
    QString folded;
    folded.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        char32_t codePoint = name[i].unicode();
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(name[i], name[i + 1]);
            ++i;
        }
        const char32_t foldedPoint = QChar::toCaseFolded(codePoint);
        if (QChar::requiresSurrogates(foldedPoint)) {
            folded.append(QChar(QChar::highSurrogate(foldedPoint)));
            folded.append(QChar(QChar::lowSurrogate(foldedPoint)));
        } else {
            folded.append(QChar(static_cast<char16_t>(foldedPoint)));
        }
    }
    return folded;
}

// --- Lines ---------------------------------------------------------------------

class Parser {
public:
    explicit Parser(const QString &text)
        : lines_(text.split(u'\n'))
    {}

    std::optional<RegistryDocument> parse()
    {
        for (; next_ < lines_.size();) {
            const QString line = takeLine();
            if (line.isEmpty() || line.startsWith(u';'))
                continue;
            if (!headerSeen_) {
                if (line != kHeader)
                    return std::nullopt;
                headerSeen_ = true;
            } else if (line.startsWith(u'[')) {
                if (!parseKeyLine(line))
                    return std::nullopt;
            } else if (line.startsWith(u'"') || line.startsWith(u'@')) {
                if (currentKey_ == kNoKey || !parseValueLine(line))
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
        }
        return std::move(document_);
    }

private:
    QString takeLine() { return lines_[next_++].trimmed(); }

    bool parseKeyLine(const QString &line)
    {
        if (!line.endsWith(u']') || line.size() < 3 || line[1] == u'-')
            return false;
        const QString path = line.mid(1, line.size() - 2);
        const auto [entry, added] = keyIndex_.try_emplace(foldedName(path), document_.keys.size());
        if (added) {
            document_.keys.push_back(RegistryKey{path, {}});
            valueIndexes_.emplace_back();
        }
        currentKey_ = entry->second;
        return true;
    }

    // Adds the value to the current key, or replaces the one of the same name
    // (keeping its first spelling). Looked up by folded name: a search through
    // the key's values for every line would make a large store quadratic.
    void storeValue(RegistryValue value)
    {
        RegistryKey &key = document_.keys[currentKey_];
        const auto [entry, added] = valueIndexes_[currentKey_].try_emplace(foldedName(value.name), key.values.size());
        if (added) {
            key.values.push_back(std::move(value));
            return;
        }
        RegistryValue &stored = key.values[entry->second];
        stored.type = value.type;
        stored.data = std::move(value.data);
    }

    bool parseValueLine(const QString &line)
    {
        qsizetype pos = 0;
        QString name;
        if (line[0] == u'@') {
            pos = 1;
        } else {
            auto parsedName = parseQuoted(line, pos);
            if (!parsedName)
                return false;
            name = std::move(*parsedName);
        }
        const QStringView afterName = QStringView(line).mid(pos).trimmed();
        if (!afterName.startsWith(u'='))
            return false;
        auto value = parseData(afterName.mid(1).trimmed().toString());
        if (!value)
            return false;
        value->name = std::move(name);
        storeValue(std::move(*value));
        return true;
    }

    std::optional<RegistryValue> parseData(const QString &data)
    {
        if (data.startsWith(u'"')) {
            qsizetype pos = 0;
            const auto text = parseQuoted(data, pos);
            if (!text || !QStringView(data).mid(pos).trimmed().isEmpty())
                return std::nullopt;
            return RegistryValue{{}, kRegSz, registryStringData(*text)};
        }
        if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
            const auto number = parseHexNumber(QStringView(data).mid(6).trimmed());
            if (!number)
                return std::nullopt;
            return RegistryValue{{}, kRegDword, dwordData(*number)};
        }
        if (!data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive))
            return std::nullopt;

        std::uint32_t type = kRegBinary;
        const qsizetype colon = data.indexOf(u':');
        if (colon < 0)
            return std::nullopt;
        const QStringView typeText = QStringView(data).mid(3, colon - 3);
        if (!typeText.isEmpty()) {
            if (!typeText.startsWith(u'(') || !typeText.endsWith(u')'))
                return std::nullopt;
            const auto number = parseHexNumber(typeText.mid(1, typeText.size() - 2));
            if (!number)
                return std::nullopt;
            type = *number;
        }
        // A hex list goes on over the following lines while a line ends in a
        // backslash.
        QString list = data.mid(colon + 1);
        while (list.endsWith(u'\\')) {
            list.chop(1);
            if (next_ < lines_.size())
                list += takeLine();
        }
        auto bytes = parseHexList(list);
        if (!bytes)
            return std::nullopt;
        return RegistryValue{{}, type, std::move(*bytes)};
    }

    static constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

    QStringList lines_;
    qsizetype next_ = 0;
    bool headerSeen_ = false;
    RegistryDocument document_;
    // Positions in document_ by folded name: of the keys, and of each key's
    // values.
    std::unordered_map<QString, std::size_t> keyIndex_;
    std::vector<std::unordered_map<QString, std::size_t>> valueIndexes_;
    std::size_t currentKey_ = kNoKey;
};

QString hexByte(unsigned char byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
}

// "prefix" followed by the bytes as a comma-separated list, wrapped as regedit
// wraps it: a backslash at the end of each full line, two blanks before the
// next.
QString hexListLines(QString line, std::string_view data)
{
    QString result;
    for (std::size_t i = 0; i < data.size(); ++i) {
        QString piece = hexByte(static_cast<unsigned char>(data[i]));
        if (i + 1 < data.size())
            piece.append(u',');
        if (line.endsWith(u',') && line.size() + piece.size() + 1 > kWrapColumn) {
            result += line + QStringLiteral("\\\n");
            line = QStringLiteral("  ");
        }
        line += piece;
    }
    return result + line;
}

QString valueLine(const RegistryValue &value)
{
    const QString prefix = (value.name.isEmpty() ? QStringLiteral("@") : quoted(value.name)) + u'=';
    if (value.type == kRegSz) {
        if (const auto text = quotableText(value.data))
            return prefix + quoted(*text);
    }
    if (value.type == kRegDword && value.data.size() == 4)
        return prefix + QStringLiteral("dword:%1").arg(dwordOf(value.data), 8, 16, QLatin1Char('0'));
    const QString typeText =
        value.type == kRegBinary ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(value.type, 0, 16);
    return hexListLines(prefix + typeText, value.data);
}

} // namespace

std::optional<RegistryDocument> parseRegistryFile(std::string_view bytes)
{
    const auto text = decodeStoreText(bytes);
    if (!text)
        return std::nullopt;
    return Parser(*text).parse();
}

std::string formatRegistryFile(const RegistryDocument &document)
{
    QString text = QString(kHeader) + QStringLiteral("\n\n");
    for (const RegistryKey &key : document.keys) {
        text += u'[' + key.path + QStringLiteral("]\n");
        for (const RegistryValue &value : key.values)
            text += valueLine(value) + u'\n';
        text += u'\n';
    }
    return text.toUtf8().toStdString();
}

bool isWritableValueName(const QString &name)
{
    return !name.contains(u'\n') && !name.contains(u'\r') && !name.contains(QChar(u'\0')) && isWellFormedUtf16(name);
}

// ---------------------------------------------------------------------------
// The store file

namespace {

constexpr const char *kStoreFolderName = "Norvasel";
constexpr const char *kStoreFileName = "Kestrune.reg";
constexpr auto kLockRetry = std::chrono::milliseconds(2);
constexpr auto kMaxContendedLockWait = std::chrono::seconds(10);

bool isAbsolute(const char *path)
{
    return path != nullptr && path[0] == '/';
}

NativePath homeFolder()
{
    if (const char *home = std::getenv("HOME"); isAbsolute(home))
        return home;
    long bufferSize = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384, '\0');
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        isAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

NativePath configFolder()
{
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); isAbsolute(config))
        return withTrailingSlash(config);
    const NativePath home = homeFolder();
    return home.empty() ? NativePath{} : withTrailingSlash(home) + ".config/";
}

// Closes now; false when the close reported an error (a late write error on
// some filesystems).
bool closeReportingErrors(UniqueFd &fd)
{
    return ::close(fd.release()) == 0;
}

bool isFolder(const NativePath &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates the folder and any missing parents, each readable by the user alone
// (0700, as the XDG base directory rules ask for the configuration folder).
bool ensureFolder(const NativePath &folder)
{
    NativePath path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (isFolder(path))
        return true;
    const NativePath parent = folderPart(path);
    if (parent.empty() || !ensureFolder(parent))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || (errno == EEXIST && isFolder(path));
}

// A small text file of the kernel's, read with stdio and closed on every way
// out.
using OpenedFile = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The process holding a lock on the file open as `fd`, from /proc/locks
// (lines such as "1: FLOCK  ADVISORY  WRITE 4711 08:02:1312 0 EOF"); 0 when
// it cannot be told, for instance from inside another PID namespace.
long lockHolder(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return 0;
    char identity[64];
    std::snprintf(identity, sizeof identity, "%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    const OpenedFile locks(std::fopen("/proc/locks", "re"), &std::fclose);
    if (!locks)
        return 0;
    long holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks.get()) != nullptr) {
        char kind[16], mode[16], access[16], file[64];
        long pid = 0;
        // Waiting requests are listed as "1: -> FLOCK ..." and do not match.
        if (std::sscanf(line, "%*d: %15s %15s %15s %ld %63s", kind, mode, access, &pid, file) == 5 &&
            std::strcmp(kind, "->") != 0 && std::strcmp(file, identity) == 0)
            holder = pid;
    }
    return holder;
}

QString processName(long pid)
{
    const OpenedFile comm(std::fopen(("/proc/" + std::to_string(pid) + "/comm").c_str(), "re"), &std::fclose);
    char text[64] = {};
    if (!comm || std::fgets(text, sizeof text, comm.get()) == nullptr)
        return {};
    return QString::fromLocal8Bit(text).trimmed();
}

// What changes at every write of the store: each write puts a new file in
// place, and an edit in place changes the time of the last change.
struct StoreVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    static StoreVersion of(const struct stat &info)
    {
        return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
    }
    static StoreVersion of(const NativePath &storePath)
    {
        struct stat info {};
        return ::stat(storePath.c_str(), &info) == 0 ? of(info) : StoreVersion{};
    }
    bool known() const { return inode != 0; }
    friend bool operator==(const StoreVersion &a, const StoreVersion &b)
    {
        const auto same = [](const timespec &x, const timespec &y) {
            return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
        };
        return a.device == b.device && a.inode == b.inode && a.size == b.size && same(a.modified, b.modified) &&
               same(a.changed, b.changed);
    }
};

// The exclusive lock of the store, kept on a file of its own beside it: the
// store file itself is replaced on every write, so a lock on it would guard
// the old file only. The lock file is never removed, which would open a gap
// between two holders.
//
// Waits up to `wait` for another holder to let go. While the store keeps
// changing, other copies of the program are writing in turn rather than one
// holding on, and the wait starts afresh, up to kMaxContendedLockWait: a
// polling waiter can lose the lock to busy writers many times in a row.
std::optional<UniqueFd> lockStore(const NativePath &storePath, std::chrono::milliseconds wait,
                                  StoreOpenFailure *failure)
{
    const NativePath lockPath = storePath + ".lock";
    UniqueFd lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid())
        return std::nullopt;
    const auto start = std::chrono::steady_clock::now();
    auto deadline = start + wait;
    StoreVersion seen = StoreVersion::of(storePath);
    while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // A filesystem without locks still keeps settings, only unguarded.
        if (errno != EWOULDBLOCK)
            return lock;
        const auto now = std::chrono::steady_clock::now();
        if (const StoreVersion current = StoreVersion::of(storePath); !(current == seen)) {
            seen = current;
            deadline = std::min(now + wait, start + kMaxContendedLockWait);
        }
        if (now >= deadline) {
            if (failure != nullptr)
                *failure = StoreOpenFailure{true, EWOULDBLOCK, lockHolder(lock.get()), {}};
            if (failure != nullptr && failure->holderPid != 0)
                failure->holderName = processName(failure->holderPid);
            return std::nullopt;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
    return lock;
}

enum class ReadOutcome { Absent, Read, Unchanged, Unreadable, TooLarge };

// Reads the whole store (following a link, which is the user's own choice of
// where to keep it), unless it is still the file of version `unchangedIf`.
// Only a regular file counts; anything else at that path (a folder, a pipe)
// makes the store unreadable.
ReadOutcome readStore(const NativePath &path, const StoreVersion &unchangedIf, std::string &bytes,
                      StoreVersion &version)
{
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.valid())
        return errno == ENOENT ? ReadOutcome::Absent : ReadOutcome::Unreadable;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ReadOutcome::Unreadable;
    version = StoreVersion::of(info);
    if (unchangedIf.known() && version == unchangedIf)
        return ReadOutcome::Unchanged;
    if (static_cast<std::uint64_t>(info.st_size) > kMaxStoreSize)
        return ReadOutcome::TooLarge;
    bytes.clear();
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return ReadOutcome::Unreadable;
        if (count == 0)
            return ReadOutcome::Read;
        bytes.append(buffer, static_cast<std::size_t>(count));
        if (bytes.size() > kMaxStoreSize)
            return ReadOutcome::TooLarge;
    }
}

// Every write of the store counts one up in its lock file, under the lock.
// Another process's write can leave a file of the same size and inode (freed
// and taken again) within one tick of a coarse file clock; the count still
// tells it apart. 0 where the lock file cannot carry it.
std::uint64_t storeWriteCount(int lockFd)
{
    std::uint64_t count = 0;
    return ::pread(lockFd, &count, sizeof count, 0) == static_cast<ssize_t>(sizeof count) ? count : 0;
}

void countStoreWrite(int lockFd)
{
    const std::uint64_t count = storeWriteCount(lockFd) + 1;
    static_cast<void>(::pwrite(lockFd, &count, sizeof count, 0));
}

// The store as this process last read or wrote it. Every opening reads the
// store afresh under the lock, but while the file is the same one, unchanged,
// its parsed document is taken from here: a large store would otherwise be
// parsed again at every call.
struct ParsedStore {
    NativePath path;
    StoreVersion version;
    std::uint64_t writeCount = 0;
    std::shared_ptr<const RegistryDocument> document;
};

ParsedStore &lastParsedStore()
{
    static ParsedStore store;
    return store;
}

void rememberParsedStore(const NativePath &path, const StoreVersion &version, std::uint64_t writeCount,
                         std::shared_ptr<const RegistryDocument> document)
{
    lastParsedStore() = ParsedStore{path, version, writeCount, std::move(document)};
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

// Renames without ever replacing an existing file.
bool moveNoReplace(const NativePath &from, const NativePath &to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // Filesystems without the flag: a hard link fails when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// Keeps a store that could not be parsed as Kestrune.reg.bad, or .bad.1,
// .bad.2, ... when older ones are there, so that nothing the user wrote is
// lost when a fresh store takes its place.
bool keepDamagedStoreAside(const NativePath &storePath)
{
    for (int attempt = 0; attempt < 1000; ++attempt) {
        NativePath target = storePath + ".bad";
        if (attempt > 0)
            target += "." + std::to_string(attempt);
        if (moveNoReplace(storePath, target))
            return true;
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void syncFolder(const NativePath &folder)
{
    // Makes the rename itself durable; some filesystems cannot sync a folder,
    // and the new store is in place either way.
    const UniqueFd handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.valid())
        ::fsync(handle.get());
}

std::function<void(StoreWriteStep)> &storeWriteObserver()
{
    static std::function<void(StoreWriteStep)> observer;
    return observer;
}

void reportStoreWriteStep(StoreWriteStep step)
{
    if (const auto &observer = storeWriteObserver())
        observer(step);
}

// The file that a write of `path` must replace: `path` itself, or, when it is
// a symbolic link (a user keeping the store with other dotfiles), the file
// the chain of links ends at, whether or not that exists yet. Nullopt when
// the chain cannot be followed (a loop, an unreadable folder).
std::optional<NativePath> linkTarget(NativePath path)
{
    constexpr int kMaxLinks = 40; // as the kernel's own limit on a path
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(info.st_mode))
            return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
            return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        path = target.front() == '/' ? target : folderPart(path) + target;
    }
    errno = ELOOP;
    return std::nullopt;
}

// Puts `bytes` in place of the file at `storePath` through a temporary file
// in the same folder.
bool replaceFile(const NativePath &folder, const NativePath &storePath, std::string_view bytes, bool keepOldAside)
{
    NativePath temporaryPath = storePath + ".XXXXXX";
    UniqueFd temporary(::mkostemp(temporaryPath.data(), O_CLOEXEC));
    if (!temporary.valid())
        return false;
    const bool written = ::fchmod(temporary.get(), 0600) == 0 && writeAll(temporary.get(), bytes) &&
                         ::fsync(temporary.get()) == 0 && closeReportingErrors(temporary);
    if (written)
        reportStoreWriteStep(StoreWriteStep::TemporaryWritten);
    if (!written || (keepOldAside && !keepDamagedStoreAside(storePath)) ||
        ::rename(temporaryPath.c_str(), storePath.c_str()) != 0) {
        ::unlink(temporaryPath.c_str());
        return false;
    }
    reportStoreWriteStep(StoreWriteStep::Renamed);
    syncFolder(folder);
    return true;
}

// Puts `bytes` in place of the store so that a crash or a full disk at any
// moment leaves either the old store or the new one, never a mixture. A store
// that is a link stays a link: the file it leads to is replaced, by a
// temporary file in that file's own folder.
bool replaceStore(const NativePath &linkPath, std::string_view bytes, bool keepOldAside)
{
    const std::optional<NativePath> storePath = linkTarget(linkPath);
    if (!storePath)
        return false;
    return replaceFile(folderPart(*storePath), *storePath, bytes, keepOldAside);
}

} // namespace

void observeStoreWritesForTesting(std::function<void(StoreWriteStep)> observer)
{
    storeWriteObserver() = std::move(observer);
}

NativePath registryStorePath()
{
    const NativePath config = configFolder();
    return config.empty() ? NativePath{} : config + kStoreFolderName + "/" + kStoreFileName;
}

struct RegistryKeyHandle::State {
    NativePath folder;
    NativePath storePath;
    UniqueFd lock;
    std::shared_ptr<const RegistryDocument> document;
    QString keyPath;
    // The file on disk could not be parsed: it is shown as holding nothing,
    // and the first write keeps it aside.
    bool damaged = false;
};

RegistryKeyHandle::RegistryKeyHandle(std::unique_ptr<State> state)
    : state_(std::move(state))
{}

RegistryKeyHandle::~RegistryKeyHandle() = default;

std::unique_ptr<RegistryKeyHandle> RegistryKeyHandle::open(const QString &keyPath, std::chrono::milliseconds lockWait,
                                                           StoreOpenFailure *failure)
{
    if (failure != nullptr)
        *failure = StoreOpenFailure{};
    auto state = std::make_unique<State>();
    state->storePath = registryStorePath();
    if (state->storePath.empty())
        return nullptr;
    state->folder = folderPart(state->storePath);
    state->keyPath = keyPath;

    // Full access, as the settings are opened for: a store the user may not
    // change counts as a key that cannot be opened.
    if (!ensureFolder(state->folder) || ::access(state->folder.c_str(), W_OK | X_OK) != 0)
        return nullptr;
    auto lock = lockStore(state->storePath, lockWait, failure);
    if (!lock)
        return nullptr;
    state->lock = std::move(*lock);

    const ParsedStore &cached = lastParsedStore();
    const std::uint64_t writeCount = storeWriteCount(state->lock.get());
    const bool cacheFits =
        cached.path == state->storePath && cached.writeCount == writeCount && cached.document->find(keyPath) != nullptr;
    const StoreVersion cachedVersion = cacheFits ? cached.version : StoreVersion{};
    std::string bytes;
    StoreVersion version;
    const ReadOutcome outcome = readStore(state->storePath, cachedVersion, bytes, version);
    if (outcome == ReadOutcome::Unreadable)
        return nullptr;
    if (outcome != ReadOutcome::Absent && ::access(state->storePath.c_str(), R_OK | W_OK) != 0)
        return nullptr;
    if (outcome == ReadOutcome::Unchanged) {
        state->document = cached.document;
        return std::unique_ptr<RegistryKeyHandle>(new RegistryKeyHandle(std::move(state)));
    }

    std::optional<RegistryDocument> parsed;
    if (outcome == ReadOutcome::Read)
        parsed = parseRegistryFile(bytes);
    else if (outcome == ReadOutcome::Absent)
        parsed.emplace();
    if (!parsed) {
        state->damaged = true;
        state->document = std::make_shared<const RegistryDocument>();
        return std::unique_ptr<RegistryKeyHandle>(new RegistryKeyHandle(std::move(state)));
    }

    if (outcome == ReadOutcome::Absent || parsed->find(keyPath) == nullptr) {
        parsed->findOrAdd(keyPath);
        if (!replaceStore(state->storePath, formatRegistryFile(*parsed), false))
            return nullptr;
        countStoreWrite(state->lock.get());
        version = StoreVersion::of(state->storePath);
    }
    state->document = std::make_shared<const RegistryDocument>(std::move(*parsed));
    rememberParsedStore(state->storePath, version, storeWriteCount(state->lock.get()), state->document);
    return std::unique_ptr<RegistryKeyHandle>(new RegistryKeyHandle(std::move(state)));
}

const RegistryValue *RegistryKeyHandle::value(const QString &name) const
{
    if (state_->damaged)
        return nullptr;
    const RegistryKey *key = state_->document->find(state_->keyPath);
    return key == nullptr ? nullptr : key->find(name);
}

bool RegistryKeyHandle::setValue(RegistryValue value)
{
    if (!isWritableValueName(value.name))
        return false;
    auto updated = std::make_shared<RegistryDocument>(*state_->document);
    updated->findOrAdd(state_->keyPath).set(std::move(value));
    if (!replaceStore(state_->storePath, formatRegistryFile(*updated), state_->damaged))
        return false;
    state_->document = std::move(updated);
    state_->damaged = false;
    countStoreWrite(state_->lock.get());
    rememberParsedStore(state_->storePath, StoreVersion::of(state_->storePath), storeWriteCount(state_->lock.get()),
                        state_->document);
    return true;
}

} // namespace platform
