/*
 * Writes the support log and gathers support information. appendLogLine builds a time-stamped line
 * with control characters replaced. It takes the process mutex and then a lock on the logs folder
 * that other processes share. When the line would push mirra.log past maxLogBytes, the files
 * rotate first. The line is appended through a buffered stream that closes before the locks are
 * released. systemInfoLines and pathInfoLines collect build, host, machine, audio and folder
 * details, with paths shortened by abbreviatePath.
 */
#include "online/Diagnostics.h"

#include "core/Settings.h"
#include "online/ProductInfo.h"

#include <mutex>

#if JUCE_INTEL && ! JUCE_MSVC
 #include <cpuid.h>
#endif

#if JUCE_LINUX || JUCE_MAC
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

namespace tavrin::diagnostics
{
namespace
{
using tavrin::online::productName;
using tavrin::online::productVersion;
constexpr const char* logName = "mirra.log";
// 1 MiB: both the size limit of mirra.log and the longest line accepted.
constexpr juce::int64 maxLogBytes = 1048576;
constexpr int streamBufferBytes = 16384;

// Serialises whole lines and rotations within the process.
std::mutex logLock;

// Serialises them between processes: the other plug-in format and other hosts write the same
// files. The lock is on the logs folder itself, so it leaves no file behind.
class FolderLock
{
public:
    explicit FolderLock (const juce::File& folder)
    {
#if JUCE_LINUX || JUCE_MAC
        // Opening the folder itself gives a descriptor to lock; O_CLOEXEC keeps it out of child
        // processes. If open fails, locked stays false and the line is dropped.
        handle = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC);
        if (handle >= 0)
        {
            int result;
            // flock waits until the lock is free; a signal can interrupt it with EINTR, which is
            // retried rather than taken as failure.
            do
                result = ::flock (handle, LOCK_EX);
            while (result != 0 && errno == EINTR);

            locked = result == 0;
        }
#else
        lock = std::make_unique<juce::InterProcessLock> ("MIRRA-46-log");
        // Waits up to 2000 ms for the named lock; on timeout locked stays false.
        locked = lock->enter (2000);
#endif
    }

    ~FolderLock()
    {
#if JUCE_LINUX || JUCE_MAC
        if (handle >= 0)
            ::close (handle); // releases the lock
#else
        if (locked)
            lock->exit();
#endif
    }

    bool isLocked() const noexcept { return locked; }

private:
    bool locked = false;
#if JUCE_LINUX || JUCE_MAC
    int handle = -1;
#else
    std::unique_ptr<juce::InterProcessLock> lock;
#endif

    JUCE_DECLARE_NON_COPYABLE (FolderLock)
};

juce::String withoutControlCharacters (const juce::String& message)
{
    juce::String clean;
    // Each character maps to exactly one character, so the message's own UTF-8 size is enough
    // room.
    clean.preallocateBytes (message.getNumBytesAsUTF8());

    for (auto p = message.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        clean += sarvik::isControlCharacter (c) ? juce::juce_wchar (' ') : c;
    }

    return clean;
}

bool rotate (const juce::File& folder)
{
    const auto newer = folder.getChildFile (rotatedLogName (1));
    const auto older = folder.getChildFile (rotatedLogName (2));

    // Oldest first: mirra.2.log goes so mirra.1.log can take its name, then mirra.log becomes
    // mirra.1.log. Any failed step returns false and leaves mirra.log in place.
    if (older.exists() && ! older.deleteFile())
        return false;
    if (newer.exists() && ! newer.moveFileTo (older))
        return false;
    return folder.getChildFile (logName).moveFileTo (newer);
}

juce::String cpuBrand()
{
#if JUCE_INTEL && ! JUCE_MSVC
    // The brand string needs extended leaves up to 0x80000004; a highest extended leaf of
    // 0x80000003 or less means it is absent.
    if (__get_cpuid_max (0x80000000u, nullptr) <= 0x80000003u)
        return {};

    // Three leaves of 16 bytes fill 48 characters; the 49th stays 0 to end the string.
    char brand[49] {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
    {
        unsigned int regs[4] {};
        __get_cpuid (0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy (brand + 16 * leaf, regs, sizeof (regs));
    }

    return juce::String (brand).trim();
#else
    return {};
#endif
}

juce::File settingsFolder()
{
    return tavrin::settings::location().getParentDirectory();
}

// A folder's short form: "~" + its place in the home folder, else the given name.
struct Abbreviation
{
    juce::String folder;
    juce::String replacement;
};

juce::String inHome (const juce::String& folder, const juce::String& home, const juce::String& otherwise)
{
    // A home of "/" or empty would match every path, so it is ignored. Example: home /home/user
    // and config /home/user/.config give ~/.config; a folder outside home gets the placeholder.
    if (home.length() > 1 && folder.startsWith (home + "/"))
        return "~" + folder.substring (home.length());
    return otherwise;
}

bool startsAtBoundary (const juce::String& path, const juce::String& folder)
{
    if (folder.length() <= 1 || ! path.startsWith (folder))
        return false;

    // The folder must end at a separator or at the path's end: /home/user2 does not start at
    // /home/user.
    return path.length() == folder.length() || path[folder.length()] == '/';
}

juce::String lastComponent (const juce::String& path)
{
    auto trimmed = path;
    while (trimmed.length() > 1 && (trimmed.endsWithChar ('/') || trimmed.endsWithChar ('\\')))
        trimmed = trimmed.dropLastCharacters (1);

    const auto cut = juce::jmax (trimmed.lastIndexOfChar ('/'), trimmed.lastIndexOfChar ('\\'));
    return trimmed.substring (cut + 1);
}
} // namespace

juce::File logsFolder()
{
    return settingsFolder().getChildFile ("logs");
}

juce::File logFile()
{
    return logsFolder().getChildFile (logName);
}

juce::String rotatedLogName (int n)
{
    const juce::String name (logName);
    const auto dot = name.lastIndexOfChar ('.');
    const auto base = dot < 0 ? name : name.substring (0, dot);
    const auto extension = dot < 0 ? name : name.substring (dot + 1);
    // For n 1: base mirra and extension log give mirra.1.log.
    return base + "." + juce::String (n) + "." + extension;
}

void appendLogLine (const juce::String& message)
{
    const auto text = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S ") + withoutControlCharacters (message) + "\n";
    const auto bytes = (juce::int64) text.getNumBytesAsUTF8();
    // A line longer than the whole log limit could never fit, even after rotation, so it is
    // dropped before any locking.
    if (bytes > maxLogBytes)
        return;

    // The process mutex comes first, so this process's threads queue here rather than on the
    // folder lock.
    const std::lock_guard<std::mutex> inProcess (logLock);

    const auto folder = logsFolder();
    // createDirectory also succeeds when the folder already exists.
    if (! folder.createDirectory().wasOk())
        return;

    const FolderLock acrossProcesses (folder);
    if (! acrossProcesses.isLocked())
        return;

    const auto file = folder.getChildFile (logName);
    // Example: a 1,048,500-byte log and a 100-byte line make 1,048,600, over 1,048,576, so the
    // files rotate and the line starts a fresh mirra.log.
    if (file.getSize() + bytes > maxLogBytes && ! rotate (folder))
        return; // better a lost line than a log that grows without bound

    // Closed while both locks are held. No flush(): in JUCE that is an fsync, milliseconds
    // per line; closing writes the buffer all the same.
    juce::FileOutputStream out (file, streamBufferBytes);
    // A JUCE FileOutputStream on an existing file starts at its end, so this appends. Declared
    // after both locks, it is destroyed, and its buffer written, before they are released.
    if (out.openedOk())
        out.write (text.toRawUTF8(), (size_t) bytes);
}

juce::String formatName (const juce::AudioProcessor& processor)
{
    // No JUCE wrapper made a processor of our CLAP layer.
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Undefined)
        return "CLAP";
    return juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType);
}

juce::StringArray systemInfoLines (const juce::AudioProcessor& processor, int buildNumber)
{
    using juce::SystemStats;
    juce::StringArray lines;

    // __DATE__ pads a one-digit day with a space, so the double space is collapsed.
    lines.add (juce::String (productName) + " " + productVersion + " (build " + juce::String (buildNumber) + ", "
               + formatName (processor) + ", 64-bit, built " + juce::String (__DATE__).replace ("  ", " ") + ")");
    lines.add ("Host: " + juce::String (juce::PluginHostType().getHostDescription()));
    lines.add ("OS: " + SystemStats::getOperatingSystemName() + " 64-bit");

    auto cpu = "CPU: " + cpuBrand() + ", " + juce::String (SystemStats::getNumPhysicalCpus()) + " cores / "
             + juce::String (SystemStats::getNumCpus()) + " threads";
    if (SystemStats::hasAVX2())
        cpu << ", AVX2";
    // 16384 MB shows as 16.0 GB.
    cpu << "; RAM " << juce::String (SystemStats::getMemorySizeInMegabytes() / 1024.0, 1) << " GB";
    lines.add (cpu);

    const auto rate = processor.getSampleRate();
    const auto latency = processor.getLatencySamples();
    auto audio = "Audio: " + (rate > 0.0 ? juce::String (rate) + " Hz" : juce::String ("not playing")) + ", buffer "
               + juce::String (processor.getBlockSize()) + ", latency " + juce::String (latency) + " samples";
    // 480 samples at 48000 Hz show as 10.00 ms. Without a rate the line reads not playing and no
    // division by 0 happens.
    if (rate > 0.0)
        audio << " (" << juce::String (latency * 1000.0 / rate, 2) << " ms)";
    if (processor.isNonRealtime())
        audio << ", offline render";
    lines.add (audio);

    auto channels = [&processor] (bool isInput, int index)
    {
        const auto* bus = processor.getBus (isInput, index);
        return bus != nullptr ? bus->getNumberOfChannels() : 0;
    };
    // The sidechain is input bus 1; a missing or disabled bus reads off, and a missing bus counts
    // as 0 channels.
    const auto* sidechain = processor.getBus (true, 1);
    lines.add ("Layout: " + juce::String (channels (true, 0)) + " in / " + juce::String (channels (false, 0))
               + " out, sidechain " + (sidechain != nullptr && sidechain->isEnabled() ? "on" : "off"));

    return lines;
}

juce::StringArray pathInfoLines()
{
    return { "Settings: " + abbreviatePath (settingsFolder().getFullPathName()),
             "Log: " + abbreviatePath (logFile().getFullPathName()) };
}

juce::String abbreviatePath (const juce::String& path)
{
    using juce::File;
    const auto home = File::getSpecialLocation (File::userHomeDirectory).getFullPathName();
    const auto config = File::getSpecialLocation (File::userApplicationDataDirectory).getFullPathName();
    const auto documents = File::getSpecialLocation (File::userDocumentsDirectory).getFullPathName();

    // Documents and the configuration folder lie inside the home folder: they go first.
    const Abbreviation folders[] = {
        { config, inHome (config, home, "$XDG_CONFIG_HOME") },
        { documents, inHome (documents, home, "$XDG_DOCUMENTS_DIR") },
        { home, "~" },
    };

    for (const auto& f : folders)
        if (startsAtBoundary (path, f.folder))
            return f.replacement + path.substring (f.folder.length());

    // A path outside all three keeps only its last component.
    return lastComponent (path);
}
} // namespace tavrin::diagnostics
