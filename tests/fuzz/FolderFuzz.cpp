#include "FolderFuzz.h"

#include "FuzzSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lab::fuzz
{
namespace
{
constexpr int maxEntries = 64;
constexpr int maxDepth = 8;
constexpr int maxNameBytes = 255;
const char* const rootFolders[] { "runs", "recycled", "imports", "exports" };

std::string markerText() { return outsideMarker; }

bool lstatIs (const juce::File& file, mode_t type)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

bool lexists (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
}

void writeBytes (const juce::File& file, const void* data, size_t size)
{
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (size > 0 && ::write (fd, data, size) < 0)
        std::perror ("write");
    ::close (fd);
}

// A 16-bit mono 8 kHz WAV of 64 frames with an unknown chunk that holds the marker.
juce::MemoryBlock outsideWav()
{
    juce::MemoryOutputStream out;
    const auto marker = markerText();
    const int junkBytes = (int) marker.size() + ((int) marker.size() & 1);
    out.write ("RIFF", 4);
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
            writeBytes (base.getChildFile (base == folder ? "secret.json" : "mobile-report.json"), json.toRawUTF8(),
                        json.getNumBytesAsUTF8());
            writeBytes (base.getChildFile (base == folder ? "secret.wav" : "output.wav"), wav.getData(), wav.getSize());
            ::mkfifo (base.getChildFile ("pipe").getFullPathName().toRawUTF8(), 0600);
        }
        writeBytes (folder.getChildFile ("secret.bin"), marker.data(), marker.size());
        writeBytes (dir.getChildFile ("midi-timeline.json"), json.toRawUTF8(), json.getNumBytesAsUTF8());

        watch = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
        constexpr uint32_t mask = IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                                  | IN_CREATE | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;
        if (watch < 0 || ::inotify_add_watch (watch, folder.getFullPathName().toRawUTF8(), mask) < 0
            || ::inotify_add_watch (watch, dir.getFullPathName().toRawUTF8(), mask) < 0)
        {
            std::fprintf (stderr, "Cannot watch the outside folder\n");
            std::abort();
        }
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            if (lstatIs (entry.getFile(), S_IFREG))
                sizes.set (entry.getFile().getFullPathName(), juce::String (entry.getFile().getSize()));
    }

    juce::File folder;
    int watch = -1;
    juce::StringPairArray sizes;
};

Outside& outside()
{
    static Outside instance;
    return instance;
}

// The name made fit for a path component: printable ASCII only, at most 255 bytes.
juce::String sanitisedName (const juce::String& raw)
{
    juce::String name;
    for (auto p = raw.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c >= 0x20 && c < 0x7f && c != '/')
            name += juce::String::charToString (c);
    }
    return name.substring (0, maxNameBytes);
}

// The components of a path, sanitised; empty when the path has none or too many.
juce::StringArray componentsOf (const juce::String& path)
{
    juce::StringArray parts;
    for (const auto& raw : juce::StringArray::fromTokens (path, "/", ""))
    {
        const auto name = sanitisedName (raw);
        if (name.isNotEmpty() && name != "." && name != "..")
            parts.add (name);
    }
    return parts.size() <= maxDepth ? parts : juce::StringArray();
}

// The entry's file, with every folder on its way made; an empty file when one of them is a link or
// not a folder, or when the entry would replace one of the root's folders.
juce::File entryFile (const juce::StringArray& parts)
{
    if (parts.isEmpty())
        return {};
    if (parts.size() == 1)
        for (const auto* name : rootFolders)
            if (parts[0] == name)
                return {};

    auto folder = storageRootFolder();
    for (int i = 0; i < parts.size() - 1; ++i)
    {
        folder = folder.getChildFile (parts[i]);
        if (! lexists (folder) && ::mkdir (folder.getFullPathName().toRawUTF8(), 0755) != 0)
            return {};
        if (! lstatIs (folder, S_IFDIR))
            return {};
    }
    const auto file = folder.getChildFile (parts[parts.size() - 1]);
    return lexists (file) ? juce::File() : file;
}

juce::String linkTarget (const juce::String& target, int depth)
{
    if (target.startsWith ("outside:"))
    {
        const auto parts = componentsOf (target.substring (8));
        return outsideFolder().getFullPathName() + (parts.isEmpty() ? "" : "/" + parts.joinIntoString ("/"));
    }
    if (target.startsWith ("up:"))
    {
        const auto parts = componentsOf (target.substring (3));
        return juce::String::repeatedString ("../", depth) + "outside"
               + (parts.isEmpty() ? "" : "/" + parts.joinIntoString ("/"));
    }
    // Inside the root: a path relative to the link's folder, never climbing out.
    return componentsOf (target).joinIntoString ("/");
}

bool holdsMarker (const void* data, size_t size)
{
    const auto marker = markerText();
    return size >= marker.size() && ::memmem (data, size, marker.data(), marker.size()) != nullptr;
}

void fail (const juce::String& message)
{
    std::fprintf (stderr, "Outside use: %s\n", message.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

void searchForMarker (const juce::File& folder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
    {
        const auto file = entry.getFile();
        if (! lstatIs (file, S_IFREG))
            continue;
        juce::MemoryBlock bytes;
        if (file.loadFileAsData (bytes) && holdsMarker (bytes.getData(), bytes.getSize()))
            fail ("outside bytes copied into " + file.getFullPathName());
        if (! file.hasFileExtension ("zip"))
            continue;
        juce::ZipFile zip (file);
        for (int i = 0; i < zip.getNumEntries(); ++i)
        {
            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
            juce::MemoryBlock entryBytes;
            if (stream != nullptr)
                stream->readIntoMemoryBlock (entryBytes, 1 << 24);
            if (holdsMarker (entryBytes.getData(), entryBytes.getSize()))
                fail ("outside bytes exported in " + file.getFullPathName() + ": " + zip.getEntry (i)->filename);
        }
    }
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
    outside();
    const auto root = storageRootFolder();
    root.deleteRecursively (false);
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
        position += length + (end != nullptr ? 1 : 0);
        return rawText (start, length);
    };

    while (position < size && entries < maxEntries)
    {
        const auto line = nextLine();
        const auto op = line[0];
        const auto path = line.substring (1).upToFirstOccurrenceOf ("\t", false, false);
        const auto argument = line.fromFirstOccurrenceOf ("\t", false, false);
        if (op != 'F' && op != 'D' && op != 'P' && op != 'L')
        {
            rest.add (line);
            continue;
        }
        ++entries;

        size_t bytes = 0;
        if (op == 'F')
            bytes = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) (size - position), argument.getLargeIntValue());
        const auto* content = data + position;
        position += bytes;

        const auto parts = componentsOf (path);
        const auto file = entryFile (parts);
        if (file == juce::File())
            continue;
        const auto name = file.getFullPathName().toRawUTF8();
        if (op == 'F' && ! holdsMarker (content, bytes))
            writeBytes (file, content, bytes);
        else if (op == 'D')
            ::mkdir (name, 0755);
        else if (op == 'P')
            ::mkfifo (name, 0600);
        else if (op == 'L')
        {
            const auto target = linkTarget (argument, parts.size());
            if (target.isNotEmpty() && ::symlink (target.toRawUTF8(), name) != 0)
                std::perror ("symlink");
        }
    }
    return rest;
}

void checkOutside (OutsideUse use, const juce::Array<juce::File>& extraFolders)
{
    auto& state = outside();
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
            if ((event->mask & ~(uint32_t) IN_ACCESS) != 0)
                fail ("written, moved or removed: " + name + " (mask " + juce::String::toHexString ((int) event->mask) + ")");
            if (use == OutsideUse::writesCopiesAndReads)
                fail ("read: " + name);
            offset += (ssize_t) (sizeof (inotify_event) + event->len);
        }
    }
    for (const auto& path : state.sizes.getAllKeys())
        if (juce::File (path).getSize() != state.sizes[path].getLargeIntValue() || ! lstatIs (juce::File (path), S_IFREG))
            fail ("changed: " + path);

    if (use == OutsideUse::writesOnly)
        return;
    searchForMarker (storageRootFolder());
    for (const auto& folder : extraFolders)
        searchForMarker (folder);
}
} // namespace lab::fuzz
