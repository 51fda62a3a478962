// Support information, path abbreviation and the diagnostics log.
#include "core/MirraProcessor.h"
#include "core/Settings.h"
#include "online/Diagnostics.h"
#include "support/BareProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <thread>

namespace
{
namespace diagnostics = tavrin::diagnostics;

// One MiB, 1024 × 1024 bytes: the size the rotation tests below allow a log file to reach.
constexpr juce::int64 mebibyte = 1048576;
// This variable is set only for the child process the concurrency test starts. It carries the
// parent's home folder, so both processes write to the same log.
constexpr const char* childEnvironment = "MIRRA_LOG_CHILD_HOME";
// 8 threads of 300 lines plus 1000 lines from the child make 3400 lines in all.
constexpr int threadCount = 8;
constexpr int linesPerThread = 300;
constexpr int childLines = 1000;

juce::File logFolder() { return diagnostics::logsFolder(); }

// Exactly these bytes (replaceWithText would write CR LF line ends).
bool writeFile (const juce::File& file, const juce::String& text)
{
    // appendData adds to what is already there, so the old file is removed first, leaving exactly
    // the text's UTF-8 bytes.
    file.deleteFile();
    return file.appendData (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void clearLogs()
{
    // Each log test starts from no logs folder at all.
    logFolder().deleteRecursively();
}

juce::String timestampOf (const juce::String& line)
{
    // A stamp has 20 characters, "dddd-dd-dd dd:dd:dd " including its trailing space, so the
    // message begins at index 20.
    return line.substring (0, 20);
}

bool isTimestamp (const juce::String& t)
{
    const juce::String shape ("dddd-dd-dd dd:dd:dd ");
    if (t.length() != shape.length())
        return false;
    // Each 'd' in the shape must be a digit, and every other character must match as it is.
    for (int i = 0; i < shape.length(); ++i)
        if (shape[i] == 'd' ? ! juce::CharacterFunctions::isDigit (t[i]) : t[i] != shape[i])
            return false;
    return true;
}

// A long, checkable line: its writer, its number and a payload made from both.
juce::String payloadFor (const juce::String& tag, int index)
{
    juce::String payload;
    // Segments are added until the payload has at least 650 characters. The tag and index at the
    // front let a reader rebuild the whole line and catch any line whose bytes were mixed with
    // another's.
    for (int i = 0; payload.length() < 650; ++i)
        payload << tag << ":" << index << ":" << i << ";";
    return tag + "-" + juce::String (index) + " " + payload;
}

juce::StringArray readLines (const juce::File& file)
{
    juce::StringArray lines;
    // The file ends with a newline, so splitting leaves an empty last token, which is dropped. A
    // file with no trailing newline keeps its last line.
    lines.addTokens (file.loadFileAsString(), "\n", "");
    if (lines.size() > 0 && lines[lines.size() - 1].isEmpty())
        lines.remove (lines.size() - 1);
    return lines;
}

// Stereo in and out, with or without a sidechain bus, or no buses at all.
class BusProcessor : public mirra::test::BareProcessor
{
public:
    BusProcessor (bool anyBuses, bool sidechain, bool sidechainEnabled)
        : BareProcessor (layout (anyBuses, sidechain, sidechainEnabled)) {}

private:
    // With no buses the properties are empty. Otherwise a mono sidechain input is added only when
    // asked for, enabled or not as given.
    static BusesProperties layout (bool anyBuses, bool sidechain, bool sidechainEnabled)
    {
        if (! anyBuses)
            return {};
        auto buses = BusesProperties()
                         .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput ("Output", juce::AudioChannelSet::stereo(), true);
        return sidechain ? buses.withInput ("Sidechain", juce::AudioChannelSet::mono(), sidechainEnabled) : buses;
    }
};

std::unique_ptr<juce::AudioProcessor> processorWith (bool sidechain, bool sidechainEnabled)
{
    return std::make_unique<BusProcessor> (true, sidechain, sidechainEnabled);
}
} // namespace

TEST (Diagnostics, LogLivesBesideTheSettingsFile)
{
    EXPECT_EQ (diagnostics::logsFolder(), tavrin::settings::location().getParentDirectory().getChildFile ("logs"));
    // configFolder comes from the test environment, so the log lands under the test's own folders.
    EXPECT_TRUE (diagnostics::logsFolder().isAChildOf (mirra::test::configFolder()));
    EXPECT_EQ (diagnostics::logFile(), diagnostics::logsFolder().getChildFile ("mirra.log"));
    EXPECT_EQ (diagnostics::rotatedLogName (1), "mirra.1.log");
    EXPECT_EQ (diagnostics::rotatedLogName (2), "mirra.2.log");
    // Asking for the paths must not create the folder; only the first logged line does.
    EXPECT_FALSE (diagnostics::logsFolder().exists()); // made by the first line, not by asking

    // Paths shown for support begin with ~ in place of the home folder.
    EXPECT_EQ (diagnostics::pathInfoLines(),
               juce::StringArray ("Settings: ~/.config/Tavrin DSP/MIRRA-46", "Log: ~/.config/Tavrin DSP/MIRRA-46/logs/mirra.log"));
}

TEST (Diagnostics, AbbreviatedPathsNameNoUserFolder)
{
    const auto home = mirra::test::homeFolder().getFullPathName();
    const auto documents = mirra::test::documentsFolder().getFullPathName();
    ASSERT_EQ (documents, home + "/Documents");

    const std::pair<juce::String, juce::String> rows[] = {
        { home + "/.config/Tavrin DSP/MIRRA-46/settings.xml", "~/.config/Tavrin DSP/MIRRA-46/settings.xml" },
        { home + "/.config", "~/.config" },
        { documents + "/Tavrin DSP/MIRRA-46/Presets/Warm.mirra46", "~/Documents/Tavrin DSP/MIRRA-46/Presets/Warm.mirra46" },
        { home + "/Music/mix.wav", "~/Music/mix.wav" },
        { home, "~" },
        // Only at a separator: a longer name that begins with the home folder's is someone else's.
        { home + "x/private/notes.txt", "notes.txt" },
        { home + "/.configured/a.txt", "~/.configured/a.txt" },
        { home + "/Documentsx/a.txt", "~/Documentsx/a.txt" },
        { home.toUpperCase() + "/Documents/a.txt", "a.txt" },
        { "/opt/Audio/Logs/mirra.log", "mirra.log" },
        { "/opt/Audio/Logs/", "Logs" },
        { "D:\\Audio\\Logs\\mirra.log", "mirra.log" },
        { "mirra.log", "mirra.log" },
        { "", "" },
    };

    for (const auto& [path, shown] : rows)
    {
        EXPECT_EQ (diagnostics::abbreviatePath (path), shown) << path;
        // Whatever the form, no row's result may contain the home path.
        EXPECT_FALSE (diagnostics::abbreviatePath (path).contains (home)) << path;
    }
}

TEST (Diagnostics, FormatNameTellsTheDeliverables)
{
    // Our CLAP layer makes its processor through the plug-in entry, with no JUCE wrapper around it.
    const std::unique_ptr<juce::AudioProcessor> unwrapped (createPluginFilter());
    // A processor made by createPluginFilter with no wrapper type set must be named CLAP.
    EXPECT_EQ (diagnostics::formatName (*unwrapped), "CLAP");

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    const auto vst3 = processorWith (false, false);
    // The type applies only to processors made after the call, so it is set back to Undefined at
    // once, before anything else is constructed.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ (diagnostics::formatName (*vst3), "VST3");
}

TEST (Diagnostics, SystemInfoLines)
{
    struct Row
    {
        const char* name;
        double rate;
        int block, latency;
        bool offline, sidechain, sidechainOn;
        juce::String audio, layout;
    };
    // Latency in ms is latency / rate × 1000 to two places: 4 samples at 48000 Hz is 0.083, shown
    // "0.08", and 96 at 96000 Hz is "1.00". At rate 0 the line says "not playing" and has no ms
    // part.
    const Row rows[] = {
        { "not playing", 0.0, 0, 0, false, false, false, "Audio: not playing, buffer 0, latency 0 samples", "Layout: 2 in / 2 out, sidechain off" },
        { "48 kHz", 48000.0, 512, 4, false, true, true, "Audio: 48000 Hz, buffer 512, latency 4 samples (0.08 ms)", "Layout: 2 in / 2 out, sidechain on" },
        { "sidechain off", 44100.0, 64, 0, false, true, false, "Audio: 44100 Hz, buffer 64, latency 0 samples (0.00 ms)", "Layout: 2 in / 2 out, sidechain off" },
        { "offline", 96000.0, 1024, 96, true, false, false, "Audio: 96000 Hz, buffer 1024, latency 96 samples (1.00 ms), offline render", "Layout: 2 in / 2 out, sidechain off" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto processor = processorWith (row.sidechain, row.sidechainOn);
        processor->setRateAndBufferSizeDetails (row.rate, row.block);
        processor->setLatencySamples (row.latency);
        processor->setNonRealtime (row.offline);

        // 22 is the build number passed in, shown in the first line as "build 22".
        const auto lines = diagnostics::systemInfoLines (*processor, 22);
        // Six lines: version, host, OS, CPU (checked in the next test), audio and layout.
        ASSERT_EQ (lines.size(), 6);
        EXPECT_TRUE (lines[0].startsWith ("MIRRA-46 1.0.1 (build 22, CLAP, 64-bit, built ")) << lines[0];
        EXPECT_TRUE (lines[0].endsWithChar (')'));
        // No double space may appear, as one would where a field came out empty.
        EXPECT_FALSE (lines[0].contains ("  "));
        EXPECT_TRUE (lines[1].startsWith ("Host: "));
        EXPECT_EQ (lines[2], "OS: " + juce::SystemStats::getOperatingSystemName() + " 64-bit");
        EXPECT_EQ (lines[4], row.audio);
        EXPECT_EQ (lines[5], row.layout);
    }

    // A processor with no buses at all counts 0 channels.
    BusProcessor bare (false, false, false);
    // With no buses there are no channels to count on either side, and the sidechain reads as off.
    EXPECT_EQ (diagnostics::systemInfoLines (bare, 7)[5], "Layout: 0 in / 0 out, sidechain off");
    EXPECT_TRUE (diagnostics::systemInfoLines (bare, 7)[0].contains ("(build 7, "));
}

TEST (Diagnostics, CpuLineCarriesTheTrimmedBrandCoresAndMemory)
{
    using juce::SystemStats;
    const auto processor = processorWith (false, false);
    const auto cpu = diagnostics::systemInfoLines (*processor, 22)[3];

    // The brand is the text between "CPU: " and ", N cores", and it must have no leading or
    // trailing spaces.
    const auto brand = cpu.fromFirstOccurrenceOf ("CPU: ", false, false)
                           .upToFirstOccurrenceOf (", " + juce::String (SystemStats::getNumPhysicalCpus()) + " cores", false, false);
    EXPECT_EQ (brand, brand.trim());
#if JUCE_INTEL
    // Only Intel builds must find a brand; elsewhere it may be empty.
    EXPECT_TRUE (brand.isNotEmpty()) << cpu;
#endif
    // RAM is megabytes / 1024 to one decimal, so 16384 MB reads "16.0 GB". ", AVX2" appears only
    // where SystemStats reports it.
    const auto expectedTail = juce::String (SystemStats::getNumPhysicalCpus()) + " cores / " + juce::String (SystemStats::getNumCpus())
                            + " threads" + (SystemStats::hasAVX2() ? ", AVX2" : "") + "; RAM "
                            + juce::String (SystemStats::getMemorySizeInMegabytes() / 1024.0, 1) + " GB";
    EXPECT_EQ (cpu, "CPU: " + brand + ", " + expectedTail);
}

TEST (DiagnosticsLog, LinesAreStampedAndKeptOnOneLine)
{
    clearLogs();
    diagnostics::appendLogLine ("first");
    diagnostics::appendLogLine ("two\r\nwords");
    diagnostics::appendLogLine (juce::String ("esc\x1b[31mred\tand\x7f") + juce::String::charToString (0x9b) + "end");
    diagnostics::appendLogLine (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x86\x92 ok"));

    const auto content = diagnostics::logFile().loadFileAsString();
    EXPECT_FALSE (content.containsChar ('\r'));
    const auto lines = readLines (diagnostics::logFile());
    ASSERT_EQ (lines.size(), 4);
    // CR LF becomes two spaces and each other control character one space, so "and" followed by
    // two of them reads "and  end". Non-ASCII UTF-8 text passes through unchanged.
    const juce::String messages[] = { "first", "two  words", "esc [31mred and  end", juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x86\x92 ok") };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE (isTimestamp (timestampOf (lines[i]))) << lines[i];
        EXPECT_EQ (lines[i].substring (20), messages[i]);
    }
    // Every line ends with "\n", the last one included.
    EXPECT_TRUE (content.endsWithChar ('\n'));
}

TEST (DiagnosticsLog, RotatesBeforeALineWouldPassOneMebibyte)
{
    clearLogs();
    const auto folder = logFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto log = diagnostics::logFile();
    const auto newer = folder.getChildFile ("mirra.1.log");
    const auto older = folder.getChildFile ("mirra.2.log");
    ASSERT_TRUE (writeFile (newer, "generation one\n"));
    ASSERT_TRUE (writeFile (older, "generation two\n"));

    // The line written below is 20 bytes of time stamp, 10 of message and a newline.
    const juce::int64 lineBytes = 20 + 10 + 1;
    // The file is 1048576 - 31 - 1 x's plus a newline, 1048545 bytes, so one 31-byte line fills it
    // to exactly 1 MiB.
    const auto filler = juce::String::repeatedString ("x", (int) (mebibyte - lineBytes - 1));
    ASSERT_TRUE (writeFile (log, filler + "\n"));

    diagnostics::appendLogLine ("0123456789"); // exactly 1 MiB afterwards: no rotation
    EXPECT_EQ (log.getSize(), mebibyte);
    // 15 bytes is "generation one\n", so no rotation has happened yet.
    EXPECT_EQ (newer.getSize(), 15);

    diagnostics::appendLogLine ("0123456789"); // one line more would pass it
    const auto lines = readLines (log);
    ASSERT_EQ (lines.size(), 1);
    EXPECT_EQ (lines[0].substring (20), "0123456789");
    // The full log became mirra.1.log and its former content moved to mirra.2.log, while the old
    // mirra.2.log was deleted. The new line starts a fresh log.
    EXPECT_EQ (newer.getSize(), mebibyte);
    EXPECT_EQ (older.getSize(), 15); // generation one moved on, generation two is gone
    EXPECT_TRUE (older.loadFileAsString().startsWith ("generation one"));

    juce::Array<juce::File> files;
    folder.findChildFiles (files, juce::File::findFilesAndDirectories, false);
    // Only three files remain; no fourth generation is kept.
    EXPECT_EQ (files.size(), 3);
}

TEST (DiagnosticsLog, AFailedRotationOrFolderDropsTheLine)
{
    clearLogs();
    const auto folder = logFolder();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto log = diagnostics::logFile();
    // The log is 10 bytes short of the limit, and any stamped line is at least 21 bytes, so every
    // append needs a rotation.
    const auto full = juce::String::repeatedString ("y", (int) (mebibyte - 10));
    ASSERT_TRUE (writeFile (log, full));

    // mirra.2.log cannot be deleted: a folder with something in it.
    const auto blocker = folder.getChildFile ("mirra.2.log");
    // Rotation cannot remove mirra.2.log, so no file moves, and the line is dropped rather than
    // pushing the log past 1 MiB.
    ASSERT_TRUE (blocker.getChildFile ("keep").create().wasOk());

    diagnostics::appendLogLine ("this line would need a rotation");
    EXPECT_EQ (log.getSize(), mebibyte - 10); // not grown past the limit
    EXPECT_FALSE (folder.getChildFile ("mirra.1.log").exists());

    // A file where the logs folder should be: nothing is written, nothing breaks.
    clearLogs();
    // The path where the logs folder belongs is taken by a plain file, so the folder cannot be
    // created and the line has nowhere to go.
    ASSERT_TRUE (writeFile (folder, "not a folder"));
    diagnostics::appendLogLine ("lost");
    EXPECT_EQ (folder.loadFileAsString(), "not a folder");
    // The file stands where the folder goes, so it is removed for later tests.
    folder.deleteFile();
}

// Run by the test below as a second process: the other deliverable or another host.
TEST (DiagnosticsLogChild, AppendsForTheConcurrencyTest)
{
    const char* config = std::getenv (childEnvironment);
    // In an ordinary run the variable is unset, and this test skips.
    if (config == nullptr)
        GTEST_SKIP() << "only runs as the second process of DiagnosticsLog.ThreadsAndProcessesNeverMixLines";

    // Write into the parent's folders rather than this process's own empty home.
    setenv ("HOME", config, 1);
    // Lines tagged "P" with indexes 0 to 999.
    for (int i = 0; i < childLines; ++i)
        diagnostics::appendLogLine (payloadFor ("P", i));
}

TEST (DiagnosticsLog, ThreadsAndProcessesNeverMixLines)
{
    clearLogs();
    // With the folder already made, neither writer's first line has to create it.
    ASSERT_TRUE (logFolder().createDirectory().wasOk()); // so both processes start writing at once

    // The variable is set before start so the child inherits it, then unset at once so this
    // process and later tests do not see it.
    setenv (childEnvironment, mirra::test::homeFolder().getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    // The child is this same executable, filtered to the single child test.
    ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_filter=DiagnosticsLogChild.*" }, 0));
    unsetenv (childEnvironment);

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back ([t]
        {
            for (int i = 0; i < linesPerThread; ++i)
                diagnostics::appendLogLine (payloadFor ("T" + juce::String (t), i));
        });
    for (auto& thread : threads)
        thread.join();
    // The child gets up to 120 s. A nonzero exit code means a child assertion failed or the child
    // crashed.
    ASSERT_TRUE (child.waitForProcessToFinish (120000));
    EXPECT_EQ (child.getExitCode(), 0u);

    // About 2.3 MiB in all: two rotations, so no line has been rotated away yet.
    std::map<juce::String, int> seen;
    int total = 0;
    // Files are read oldest first. Each must exist, so at least two rotations happened.
    for (const char* name : { "mirra.2.log", "mirra.1.log", "mirra.log" })
    {
        const auto file = logFolder().getChildFile (name);
        ASSERT_TRUE (file.existsAsFile()) << name;
        EXPECT_LE (file.getSize(), mebibyte) << name;

        for (const auto& line : readLines (file))
        {
            ++total;
            ASSERT_TRUE (isTimestamp (timestampOf (line))) << name << ": " << line.substring (0, 60);
            const auto body = line.substring (20);
            const auto id = body.upToFirstOccurrenceOf (" ", false, false);
            const auto tag = id.upToFirstOccurrenceOf ("-", false, false);
            // "T3-17 ..." gives tag "T3" and index 17. The body must equal the payload rebuilt
            // from them, so a line that was cut or mixed with another fails here.
            const auto index = id.fromFirstOccurrenceOf ("-", false, false).getIntValue();
            ASSERT_EQ (body, payloadFor (tag, index)) << name << ": " << body.substring (0, 60);
            ++seen[id];
        }
    }

    juce::Array<juce::File> files;
    logFolder().findChildFiles (files, juce::File::findFilesAndDirectories, false);
    EXPECT_EQ (files.size(), 3);

    // 8 × 300 + 1000 = 3400 lines, so none were lost.
    EXPECT_EQ (total, threadCount * linesPerThread + childLines);
    // Equal counts mean no id appeared twice.
    EXPECT_EQ ((int) seen.size(), total); // each line once
    // Every hundredth child line is checked on its own, showing that the other process's lines
    // landed.
    for (int i = 0; i < childLines; i += 100)
        EXPECT_EQ (seen["P-" + juce::String (i)], 1) << i;
}

TEST (DiagnosticsLog, TheProcessorLogsItsOpeningSetUpChangesAndRefusedStates)
{
    clearLogs();
    {
        MirraProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        // Neither the rate nor the block size has changed, so this call adds no line.
        processor.prepareToPlay (48000.0, 512); // unchanged: not logged again
        processor.prepareToPlay (44100.0, 256);
        const char junk[] = "not a project state";
        // sizeof counts the terminating null, so 19 characters give the 20 bytes the log line
        // reports.
        processor.setStateInformation (junk, (int) sizeof (junk));
    }

    // The processor was destroyed at the end of the block above, before the log is read.
    const auto lines = readLines (diagnostics::logFile());
    // Four lines: the opening, two distinct prepares and the refusal. The repeated prepare and the
    // destruction add none.
    ASSERT_EQ (lines.size(), 4);
    EXPECT_EQ (lines[0].substring (20), "MIRRA-46 1.0.1 opened (CLAP)");
    EXPECT_TRUE (lines[1].substring (20).startsWith ("Prepared: 48000 Hz, up to 512 samples per block, 2 channels, latency ")) << lines[1];
    EXPECT_TRUE (lines[2].substring (20).startsWith ("Prepared: 44100 Hz, up to 256 samples per block, 2 channels, latency ")) << lines[2];
    EXPECT_EQ (lines[3].substring (20), "A project state of 20 bytes was refused; the settings stay as they were");
}
