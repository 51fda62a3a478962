#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Support information and the diagnostics log.
namespace tavrin::diagnostics
{
// "logs" beside the settings file. Not created here.
juce::File logsFolder();

// logsFolder() / "mirra.log".
juce::File logFile();

// The log file's name with n before its extension: mirra.1.log, mirra.2.log.
juce::String rotatedLogName (int n);

// Appends one time-stamped line to the log; any thread but the audio thread (it writes a
// file). Control characters become spaces, so a message stays on its line and carries no
// terminal escapes. Lines of threads and of other processes (the other plug-in format,
// sandboxed hosts) never interleave; before a line would take the log past 1 MiB the files
// rotate (mirra.log -> mirra.1.log -> mirra.2.log). A line that cannot be written, or whose
// rotation fails, is dropped: nothing is reported.
void appendLogLine (const juce::String& message);

// The processor's plug-in format: "VST3" and the other JUCE wrapper names, or "CLAP" for a
// processor no JUCE wrapper made (our CLAP layer).
juce::String formatName (const juce::AudioProcessor& processor);

// Product and build, host, operating system, processor and memory, audio settings and bus
// layout: six lines.
juce::StringArray systemInfoLines (const juce::AudioProcessor& processor, int buildNumber);

// Where the settings and the log live, with the user's folders abbreviated: two lines.
juce::StringArray pathInfoLines();

// path with the configuration, Documents or home folder at its start replaced by a short
// form ("~/.config", "~/Documents", "~"); any other path becomes its last component, so no
// user name leaks into support texts.
juce::String abbreviatePath (const juce::String& path);
} // namespace tavrin::diagnostics
