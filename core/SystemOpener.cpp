#include "core/SystemOpener.h"

#include <mutex>
#include <utility>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #include <cerrno>
 #include <fcntl.h>
 #include <pthread.h>
 #include <signal.h>
 #include <spawn.h>
 #include <sys/stat.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #if JUCE_MAC
  #include <crt_externs.h>
 #else
extern char** environ;
 #endif
#elif JUCE_WINDOWS
 #include <windows.h>
 #include <shellapi.h>
 #if JUCE_MSVC
  #pragma comment(lib, "shell32.lib")
 #endif
#endif

namespace tavrin
{
namespace
{
std::mutex recorderLock;
std::function<void (const juce::String&)> recorder;

bool isUriCharacter (juce::juce_wchar c)
{
    // RFC 3986 unreserved and reserved characters and "%", less "$" and "'" which a shell or
    // a careless launcher would read.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return c != 0 && juce::String ("-._~:/?#[]@!&()*+,;=%").containsChar (c);
}

bool isHostCharacter (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool hasValidHost (const juce::String& afterScheme)
{
    const auto authorityEnd = afterScheme.indexOfAnyOf ("/?#");
    auto authority = authorityEnd < 0 ? afterScheme : afterScheme.substring (0, authorityEnd);
    if (authority.containsChar ('@'))
        return false; // user information in a link only serves to disguise the host

    auto host = authority;
    if (host.startsWithChar ('['))
    {
        const auto close = host.indexOfChar (']');
        if (close < 2 || ! host.substring (1, close).containsOnly ("0123456789abcdefABCDEF:."))
            return false;
        const auto rest = host.substring (close + 1);
        return rest.isEmpty() || (rest.startsWithChar (':') && rest.length() > 1 && rest.substring (1).containsOnly ("0123456789"));
    }

    const auto colon = host.indexOfChar (':');
    if (colon >= 0)
    {
        const auto port = host.substring (colon + 1);
        if (port.isEmpty() || ! port.containsOnly ("0123456789"))
            return false;
        host = host.substring (0, colon);
    }

    if (host.isEmpty() || host.startsWithChar ('.') || host.startsWithChar ('-'))
        return false;
    for (auto p = host.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isHostCharacter (*p))
            return false;
    return true;
}

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
 #if JUCE_MAC
constexpr const char* openerProgram = "open";
// Bundles and scripts that the desktop would run rather than show.
const juce::StringArray refusedEndings { ".desktop", ".app", ".command", ".terminal" };
// A plug-in is a bundle, which cannot reach the environ symbol directly.
char** environment() { return *_NSGetEnviron(); }
 #else
constexpr const char* openerProgram = "xdg-open";
const juce::StringArray refusedEndings { ".desktop" };
char** environment() { return environ; }
 #endif

void* reapChild (void* pidAsPointer)
{
    const auto pid = (pid_t) (intptr_t) pidAsPointer;
    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    return nullptr;
}

// Starts the desktop's opener with the target as its one argument, no shell in between, and
// reaps it on a detached thread: the opener may wait for the application it starts.
bool launch (const juce::String& target)
{
    const std::string argument = target.toStdString();
    std::string program (openerProgram);
    char* programName = program.data();
    char* argv[] = { programName, const_cast<char*> (argument.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;
    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return false;
    }

    // The host's descriptors and its blocked or ignored signals are not the desktop's business.
   #if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np (&actions, 3);
   #endif
    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    sigset_t noSignals, defaultSignals;
    sigemptyset (&noSignals);
    sigemptyset (&defaultSignals);
    sigaddset (&defaultSignals, SIGPIPE);
    sigaddset (&defaultSignals, SIGCHLD);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &defaultSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const auto result = posix_spawnp (&pid, programName, &actions, &attributes, argv, environment());
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);
    if (result != 0)
        return false;

    pthread_attr_t threadAttributes;
    pthread_t reaper;
    bool reaping = false;
    if (pthread_attr_init (&threadAttributes) == 0)
    {
        pthread_attr_setdetachstate (&threadAttributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize (&threadAttributes, 64 * 1024);
        reaping = pthread_create (&reaper, &threadAttributes, reapChild, (void*) (intptr_t) pid) == 0;
        pthread_attr_destroy (&threadAttributes);
    }
    if (! reaping)
        waitpid (pid, nullptr, WNOHANG); // no thread to wait with: reap it now if it has ended

    return true;
}

bool isOpenableFile (const juce::File& target)
{
    struct stat info {};
    if (stat (target.getFullPathName().toRawUTF8(), &info) != 0)
        return false;
    if (S_ISDIR (info.st_mode))
        return true;
    if (! S_ISREG (info.st_mode))
        return false;
    // A desktop's file opener may run an executable or a desktop entry instead of showing it.
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0)
        return false;
    for (const auto& ending : refusedEndings)
        if (target.getFileName().endsWithIgnoreCase (ending))
            return false;
    return true;
}
#elif JUCE_WINDOWS
// The shell's "open" verb on the target itself: no command line is built or parsed.
bool launch (const juce::String& target)
{
    const auto result = ShellExecuteW (nullptr, L"open", target.toWideCharPointer(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR> (result) > 32;
}

bool isOpenableFile (const juce::File& target)
{
    return target.isDirectory() || (target.existsAsFile() && ! target.hasFileExtension ("exe;bat;cmd;com;lnk;url;scr;msi;app;pif;cpl;msc;reg;hta;js;jse;vbs;vbe;wsf;ps1"));
}
#endif

bool hand (const juce::String& target)
{
    std::function<void (const juce::String&)> record;
    {
        std::lock_guard<std::mutex> guard (recorderLock);
        record = recorder;
    }
    if (! record)
        return launch (target);
    record (target);
    return true;
}
} // namespace

bool isSafeLink (const juce::String& url)
{
    constexpr const char* scheme = "https://";
    if (url.length() > maximumLinkLength || ! url.startsWith (scheme))
        return false;
    for (auto p = url.getCharPointer(); ! p.isEmpty(); ++p)
        if (! isUriCharacter (*p))
            return false;
    return hasValidHost (url.fromFirstOccurrenceOf (scheme, false, false));
}

bool openLink (const juce::String& url)
{
    return isSafeLink (url) && hand (url);
}

bool openPath (const juce::File& target)
{
    if (target == juce::File() || ! juce::File::isAbsolutePath (target.getFullPathName()))
        return false;
    return isOpenableFile (target) && hand (target.getFullPathName());
}

ScopedOpenerRecorder::ScopedOpenerRecorder (std::function<void (const juce::String&)> newRecorder)
{
    std::lock_guard<std::mutex> guard (recorderLock);
    previous = std::exchange (recorder, std::move (newRecorder));
}

ScopedOpenerRecorder::~ScopedOpenerRecorder()
{
    std::lock_guard<std::mutex> guard (recorderLock);
    recorder = std::move (previous);
}
} // namespace tavrin
