/*
 * Builds a file tree from fuzz bytes in a storage root, next to a fixed folder of bait files, and
 * aborts when the code under test has touched or copied the bait. A run goes in order: layOutRoot
 * empties the root and writes the entries, the caller runs its reader, then checkOutside drains
 * the change events and searches the root. The bait is made once per process and watched through
 * inotify, so its events queue up between checks. The set of laid-out files links the two halves:
 * writing fills it, the search consults it and a reset clears it.
 */
#include "FolderFuzz.h"

#include "FuzzSupport.h"
#include "model/RunFolderFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lab::fuzz
{
namespace
{
// Once 64 entries are taken, the remaining input is neither laid out nor returned to the caller.
constexpr int maxEntries = 64;
constexpr size_t maxDepth = 8;
constexpr size_t maxNameBytes = 255;
const char* const rootFolders[] { "runs", "recycled", "imports", "exports" };

std::string markerText() { return outsideMarker; }

// lstat describes the link itself, so a link to a folder does not count as S_IFDIR here. The
// callers rely on this to stay out of links.
bool lstatIs (const std::string& path, mode_t type)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

// True for a dangling link too, since the link's target is not consulted.
bool lexists (const std::string& path)
{
    struct stat info {};
    return ::lstat (path.c_str(), &info) == 0;
}

// The regular files the input laid out (device and inode, which a move keeps): their bytes hold no
// marker, but an archive among them may hold it packed, so only archives the reader made are
// searched entry by entry.
std::set<std::pair<dev_t, ino_t>> laidOutFiles;

// O_EXCL makes this create or do nothing: an existing file, or a link at that name, is left as it
// is. The device and inode come from the open descriptor, so they belong to the file just made.
void writeBytes (const std::string& path, const void* data, size_t size)
{
    const auto fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (size > 0 && ::write (fd, data, size) < 0)
        std::perror ("write");
    struct stat info {};
    if (::fstat (fd, &info) == 0)
        laidOutFiles.insert ({ info.st_dev, info.st_ino });
    ::close (fd);
}

// A 16-bit mono 8 kHz WAV of 64 frames with an unknown chunk that holds the marker.
juce::MemoryBlock outsideWav()
{
    juce::MemoryOutputStream out;
    const auto marker = markerText();
    // RIFF chunks are padded to an even length, while the chunk's own size field holds the
    // unpadded length. The 24-byte marker needs no padding, so junkBytes is 24.
    const int junkBytes = (int) marker.size() + ((int) marker.size() & 1);
    out.write ("RIFF", 4);
    // Everything after this field: "WAVE" (4), the fmt chunk (8 + 16), the marker chunk (8 + 24)
    // and the data chunk (8 + 64 frames of 2 bytes), 196 in all.
    out.writeInt (4 + 24 + 8 + junkBytes + 8 + 128);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (1);
    out.writeInt (8000);
    out.writeInt (16000);
    out.writeShort (2);
    out.writeShort (16);
    out.write ("zolv", 4);
    out.writeInt ((int) marker.size());
    out.write (marker.data(), marker.size());
    if (marker.size() & 1)
        out.writeByte (0);
    out.write ("data", 4);
    out.writeInt (128);
    for (int i = 0; i < 64; ++i)
        out.writeShort ((short) (i * 300));
    return out.getMemoryBlock();
}

juce::String outsideJson()
{
    return "{\"schema_version\": 1, \"mode\": \"offline\", \"plugin_name\": \"" + juce::String (outsideMarker)
           + "\", \"target\": \"builtin:gain\", \"instances\": 1, \"source\": {\"kind\": \"audio_file\", \"path\": \""
           + "secret.wav\"}, \"manifest\": {\"target\": \"builtin:gain\"}}";
}

// The bait and its watch. The constructor's order matters: files first, then their sizes, then the
// watch, so that none of its own work is queued as an event. It aborts if the watch cannot be set,
// because every later check would then pass unseen.
struct Outside
{
    Outside()
    {
        folder = scratchFolder().getChildFile ("outside");
        folder.createDirectory();
        const auto dir = folder.getChildFile ("dir");
        dir.createDirectory();
        const auto json = outsideJson();
        const auto wav = outsideWav();
        const auto marker = markerText();
        for (const auto& base : { folder, dir })
        {
            writeBytes (base.getChildFile (base == folder ? "secret.json" : "mobile-report.json").getFullPathName().toStdString(),
                        json.toRawUTF8(),
                        json.getNumBytesAsUTF8());
            writeBytes (base.getChildFile (base == folder ? "secret.wav" : "output.wav").getFullPathName().toStdString(),
                        wav.getData(), wav.getSize());
            ::mkfifo (base.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600);
        }
        writeBytes (folder.getChildFile ("secret.bin").getFullPathName().toStdString(), marker.data(), marker.size());
        writeBytes (dir.getChildFile (lab::runFiles::midiTimeline).getFullPathName().toStdString(), json.toRawUTF8(), json.getNumBytesAsUTF8());

        // Sizes first: listing the folder once it is watched would count as a read.
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            if (lstatIs (entry.getFile().getFullPathName().toStdString(), S_IFREG))
                sizes.set (entry.getFile().getFullPathName(), juce::String (entry.getFile().getSize()));
        // Non-blocking, so that the read loop in checkOutside ends when the queue is empty instead
        // of waiting for an event.
        watch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        // Opening a file is not in the mask; reading from it is. An inotify watch covers one
        // folder and not those below it, hence a second one for "dir".
        constexpr uint32_t mask = IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                                  | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
        if (watch < 0 || ::inotify_add_watch (watch, folder.getFullPathName().toRawUTF8(), mask) < 0
            || ::inotify_add_watch (watch, dir.getFullPathName().toRawUTF8(), mask) < 0)
        {
            std::fprintf (stderr, "Cannot watch the outside folder\n");
            std::abort();
        }
    }

    juce::File folder;
    int watch = -1;
    // Full path to size in bytes, as decimal text, for the regular files only; the pipes are left
    // out.
    juce::StringPairArray sizes;
};

// Built on the first call and kept for the life of the process.
Outside& outside()
{
    static Outside instance;
    return instance;
}

// The components of a path as bytes: a Linux file name holds any byte but '/' and zero, malformed
// UTF-8 included. Each is cut to 255 bytes; "." and ".." are dropped; none when there are too many.
std::vector<std::string> componentsOf (const std::string& path)
{
    // "a//../b/" gives { "a", "b" }: empty pieces are dropped along with the dots. The loop also
    // runs with start at path.size(), where it sees one last empty piece.
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();)
    {
        const auto slash = path.find ('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        const auto name = path.substr (start, std::min (end - start, maxNameBytes));
        if (! name.empty() && name != "." && name != "..")
            parts.push_back (name);
        start = end + 1;
    }
    return parts.size() <= maxDepth ? parts : std::vector<std::string>();
}

std::string joined (const std::vector<std::string>& parts)
{
    std::string path;
    for (const auto& part : parts)
        path += (path.empty() ? "" : "/") + part;
    return path;
}

// The entry's path, with every folder on its way made; empty when one of them is a link or not a
// folder, when the entry exists already or when it would replace one of the root's folders.
std::string entryPath (const std::vector<std::string>& parts)
{
    if (parts.empty())
        return {};
    // Only a path of one component can name a root folder itself; "runs/x" goes on.
    if (parts.size() == 1)
        for (const auto* name : rootFolders)
            if (parts[0] == name)
                return {};

    std::string path = storageRootFolder().getFullPathName().toStdString();
    // Makes each parent in turn and checks it before going deeper. A link passes lexists, so no
    // mkdir is tried, and then fails the S_IFDIR test; thus no entry is written through a link
    // laid out earlier. Parents already made stay even if the entry is then refused.
    for (size_t i = 0; i + 1 < parts.size(); ++i)
    {
        path += "/" + parts[i];
        if (! lexists (path) && ::mkdir (path.c_str(), 0755) != 0)
            return {};
        if (! lstatIs (path, S_IFDIR))
            return {};
    }
    path += "/" + parts.back();
    return lexists (path) ? std::string() : path;
}

// The depth is the number of components in the link's own path. An empty result means that no link
// is made.
std::string linkTarget (const std::string& target, size_t depth)
{
    const auto tail = [] (const std::string& rest)
    {
        const auto parts = joined (componentsOf (rest));
        return parts.empty() ? parts : "/" + parts;
    };
    if (target.rfind ("outside:", 0) == 0)
        return outsideFolder().getFullPathName().toStdString() + tail (target.substr (8));
    if (target.rfind ("up:", 0) == 0)
    {
        // One "../" per component leads from the link's folder to the scratch folder, the parent
        // of both root and outside. For a link at "runs/a" the depth is 2, so "up:secret.json"
        // becomes "../../outside/secret.json".
        std::string up;
        for (size_t i = 0; i < depth; ++i)
            up += "../";
        return up + "outside" + tail (target.substr (3));
    }
    // Inside the root: a path relative to the link's folder, never climbing out.
    return joined (componentsOf (target));
}

bool holdsMarker (const void* data, size_t size)
{
    const auto marker = markerText();
    return size >= marker.size() && ::memmem (data, size, marker.data(), marker.size()) != nullptr;
}

// Does not return: the abort is what the fuzzer records as a crash, and the message is flushed
// before it.
void fail (const juce::String& message)
{
    std::fprintf (stderr, "Outside use: %s\n", message.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

bool readWhole (const std::string& path, juce::MemoryBlock& bytes)
{
    // O_NOFOLLOW refuses a link as the last component, and O_NONBLOCK keeps the open from hanging
    // if the path is a pipe without a writer.
    const auto fd = ::open (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    for (ssize_t got; (got = ::read (fd, buffer, sizeof (buffer))) > 0;)
        bytes.append (buffer, (size_t) got);
    ::close (fd);
    return true;
}

// Every regular file below the folder, by the bytes of its names (links never followed; names
// need not be UTF-8, so the framework's listing, which makes text of them, is not used).
void forEachFileBelow (const std::string& folder, const std::function<void (const std::string&)>& visit)
{
    auto* dir = ::opendir (folder.c_str());
    if (dir == nullptr)
        return;
    // The names are collected and the folder closed before any visit, so the recursion holds one
    // folder open at a time, however deep the tree is.
    std::vector<std::string> names;
    while (const auto* entry = ::readdir (dir))
        if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
            names.emplace_back (entry->d_name);
    ::closedir (dir);
    for (const auto& name : names)
    {
        const auto path = folder + "/" + name;
        if (lstatIs (path, S_IFDIR))
            forEachFileBelow (path, visit);
        else if (lstatIs (path, S_IFREG))
            visit (path);
    }
}

// Reads only regular files reached without links. Following one into the outside folder would
// queue a read event there, which the next check would blame on the reader.
void searchForMarker (const juce::File& folder)
{
    forEachFileBelow (folder.getFullPathName().toStdString(), [] (const std::string& path)
    {
        struct stat info {};
        juce::MemoryBlock bytes;
        if (::lstat (path.c_str(), &info) != 0 || ! readWhole (path, bytes))
            return;
        if (holdsMarker (bytes.getData(), bytes.getSize()))
            fail ("outside bytes copied into " + juce::String (path));
        // A laid-out file has had its raw bytes searched above; only the unpacking is skipped for
        // it. An archive the reader writes as a new file has another inode and is unpacked.
        if (path.size() < 4 || path.compare (path.size() - 4, 4, ".zip") != 0
            || laidOutFiles.count ({ info.st_dev, info.st_ino }) > 0)
            return;
        // The stream reads straight from bytes without copying, so bytes must outlive zip; the
        // ZipFile owns and deletes the stream.
        juce::ZipFile zip (new juce::MemoryInputStream (bytes, false), true);
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
            juce::MemoryBlock entryBytes;
            if (stream != nullptr)
                stream->readIntoMemoryBlock (entryBytes, 1 << 24);
            if (holdsMarker (entryBytes.getData(), entryBytes.getSize()))
                fail ("outside bytes exported in " + juce::String (path) + ": " + zip.getEntry (i)->filename);
        }
    });
}

// Called by nftw for each entry; a result other than zero ends the walk.
int removeEntry (const char* path, const struct stat*, int, FTW*)
{
    return ::remove (path);
}
} // namespace

juce::File storageRootFolder()
{
    return scratchFolder().getChildFile ("root");
}

juce::File outsideFolder()
{
    return outside().folder;
}

void resetRoot()
{
    // The bait must exist and be watched before any link can point at it.
    outside();
    const auto root = storageRootFolder();
    // By the bytes of the names, links removed and never followed.
    ::nftw (root.getFullPathName().toRawUTF8(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    // The file system may give a deleted file's inode number to a new file. A pair left over from
    // the last input could then hide an archive of the reader from the search.
    laidOutFiles.clear();
    root.createDirectory();
    for (const auto* name : rootFolders)
        root.getChildFile (name).createDirectory();
}

juce::StringArray layOutRoot (const uint8_t* data, size_t size)
{
    resetRoot();
    juce::StringArray rest;
    size_t position = 0;
    int entries = 0;
    const auto nextLine = [&]
    {
        const auto* start = data + position;
        const auto* end = static_cast<const uint8_t*> (std::memchr (start, '\n', size - position));
        const auto length = end != nullptr ? (size_t) (end - start) : size - position;
        // Steps over the newline as well, so position stands on the first content byte when the
        // line is an F entry.
        position += length + (end != nullptr ? 1 : 0);
        // Up to a zero byte, which no file name holds.
        const std::string line (reinterpret_cast<const char*> (start), length);
        return line.substr (0, line.find ('\0'));
    };

    while (position < size && entries < maxEntries)
    {
        const auto line = nextLine();
        const auto op = line.empty() ? '\0' : line[0];
        if (op != 'F' && op != 'D' && op != 'P' && op != 'L')
        {
            // Such lines do not count towards maxEntries, and an empty line is kept as an empty
            // string.
            rest.add (rawText (reinterpret_cast<const uint8_t*> (line.data()), line.size()));
            continue;
        }
        ++entries;
        const auto tab = line.find ('\t');
        const auto path = line.substr (1, tab == std::string::npos ? std::string::npos : tab - 1);
        const auto argument = tab == std::string::npos ? std::string() : line.substr (tab + 1);

        size_t bytes = 0;
        // The count is clamped to what is left of the input: text without digits or a negative
        // number gives 0, and an oversized one takes all the rest. For "Fruns/a\t3\nxyz" the path
        // is "runs/a" and bytes is 3.
        if (op == 'F')
            bytes = (size_t) juce::jlimit ((long long) 0, (long long) (size - position),
                                           std::strtoll (argument.c_str(), nullptr, 10));
        const auto* content = data + position;
        // Moves on even if the entry is skipped below, so that file content is never parsed as
        // entry lines.
        position += bytes;

        // A name or link target that holds the marker would be copied as a name, not as bytes
        // from outside.
        const auto parts = componentsOf (path);
        const auto file = entryPath (parts);
        if (file.empty() || holdsMarker (line.data(), line.size()))
            continue;
        if (op == 'F' && ! holdsMarker (content, bytes))
            writeBytes (file, content, bytes);
        else if (op == 'D')
            ::mkdir (file.c_str(), 0755);
        else if (op == 'P')
            ::mkfifo (file.c_str(), 0600);
        else if (op == 'L')
        {
            const auto target = linkTarget (argument, parts.size());
            if (! target.empty() && ::symlink (target.c_str(), file.c_str()) != 0)
                std::perror ("symlink");
        }
    }
    return rest;
}

void checkOutside (OutsideUse use, const juce::Array<juce::File>& extraFolders)
{
    auto& state = outside();
    // Aligned because events are read in place through a cast pointer. One read returns as many
    // whole events as fit.
    alignas (inotify_event) char buffer[4096];
    for (;;)
    {
        const auto got = ::read (state.watch, buffer, sizeof (buffer));
        if (got <= 0)
            break;
        for (ssize_t offset = 0; offset < got;)
        {
            const auto* event = reinterpret_cast<const inotify_event*> (buffer + offset);
            const juce::String name (event->len > 0 ? event->name : "(the folder)");
            // Any bit besides a read, or the flag that marks a folder, is a fault under each kind
            // of use.
            if ((event->mask & ~(uint32_t) (IN_ACCESS | IN_ISDIR)) != 0)
                fail ("written, moved or removed: " + name + " (mask " + juce::String::toHexString ((int) event->mask) + ")");
            // Under the milder kinds a read event is dropped here, yet it has left the queue and
            // cannot count against a later input.
            if (use == OutsideUse::writesCopiesAndReads)
                fail ("read: " + name);
            // Events vary in length: the header is followed by len bytes of name, padding
            // included.
            offset += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }
    // A second look that does not depend on events. getSize follows links, so the lstat test is
    // what notices a bait file swapped for a link to one of equal size.
    for (const auto& path : state.sizes.getAllKeys())
        if (juce::File (path).getSize() != state.sizes[path].getLargeIntValue() || ! lstatIs (path.toStdString(), S_IFREG))
            fail ("changed: " + path);

    if (use == OutsideUse::writesOnly)
        return;
    searchForMarker (storageRootFolder());
    for (const auto& folder : extraFolders)
        searchForMarker (folder);
}
} // namespace lab::fuzz
