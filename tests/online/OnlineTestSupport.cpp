#include "OnlineTestSupport.h"

#include "core/Settings.h"
#include "support/TestEnvironment.h"

#include "TestPaths.h"

#include <cstdlib>

namespace mirra::online::test
{
namespace
{
const juce::String python ("/usr/bin/python3");

juce::File testsFolder()
{
    // MIRRA_SOURCE_DIR is fixed at compile time, so the helper scripts are found in the source
    // tree wherever the tests run.
    return juce::File (MIRRA_SOURCE_DIR).getChildFile ("tests/online");
}

juce::File freshFolder (const juce::String& name)
{
    // getNonexistentChildFile picks another name when this one is taken, so each server gets a
    // folder of its own.
    auto folder = mirra::test::homeFolder().getNonexistentChildFile (name, "");
    folder.createDirectory();
    return folder;
}

bool run (const juce::StringArray& args, int timeoutMs)
{
    juce::ChildProcess child;
    if (! child.start (args))
        return false;
    // Output is read before waiting so it can be printed if the command fails.
    const auto output = child.readAllProcessOutput();
    const auto finished = child.waitForProcessToFinish (timeoutMs);
    // A timeout and a non-zero exit code both count as failure.
    if (! finished || child.getExitCode() != 0)
    {
        std::fprintf (stderr, "%s failed:\n%s\n", args.joinIntoString (" ").toRawUTF8(), output.toRawUTF8());
        return false;
    }
    return true;
}

Feeds loadFeeds()
{
    // Requests to the local server must not go to the proxy the test main sets up.
    setenv ("no_proxy", "127.0.0.1", 1);
    // Both spellings are set because programs differ in which one they read.
    setenv ("NO_PROXY", "127.0.0.1", 1);

    Feeds made;
    made.folder = juce::File (MIRRA_FEEDS_DIR);
    // Trimmed so a trailing newline does not become part of the key text.
    made.keyText = made.folder.getChildFile ("key.txt").loadFileAsString().trim();
    made.key = juce::RSAKey (made.keyText);
    made.otherKey = juce::RSAKey (made.folder.getChildFile ("other-key.txt").loadFileAsString().trim());
    juce::StringArray lines;
    // The file holds three lines in fixed order: label, masked key, prefix; a missing line leaves
    // its field empty.
    lines.addLines (made.folder.getChildFile ("masked.txt").loadFileAsString());
    made.label = lines[0];
    made.masked = lines[1];
    made.prefix = lines[2];
    return made;
}
} // namespace

juce::String Feeds::text (const juce::String& name) const
{
    juce::MemoryBlock data;
    // A missing file leaves the block empty and the result an empty string.
    folder.getChildFile ("feeds").getChildFile (name).loadFileAsData (data);
    return juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
}

const Feeds& feeds()
{
    // A function-local static, so the loading runs once, on the first call, and the result lives
    // for the whole process.
    static const Feeds made = loadFeeds();
    return made;
}

FeedServer::FeedServer (bool tls) : secure (tls)
{
    const auto& made = feeds();
    folder = freshFolder ("mirra-server");
    // Links rather than copies, so the server serves the build-time feeds from the folder where it
    // also writes its port and count files.
    made.folder.getChildFile ("feeds").createSymbolicLink (folder.getChildFile ("feeds"), true);

    juce::StringArray args { python, testsFolder().getChildFile ("feed_server.py").getFullPathName(),
                             folder.getFullPathName(), folder.getChildFile ("port").getFullPathName() };
    if (tls)
    {
        const auto cert = folder.getChildFile ("cert.pem").getFullPathName();
        const auto key = folder.getChildFile ("cert-key.pem").getFullPathName();
        // If openssl fails, the constructor returns with port 0, so isRunning() reports false.
        if (! run ({ "/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                     "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" },
                   60000))
            return;
        args.add (cert);
        args.add (key);
    }

    // Stream flags of 0 capture none of the server's output, so nothing has to read it while it
    // runs.
    if (! process.start (args, 0))
        return;
    const auto portFile = folder.getChildFile ("port");
    // Waits up to 1000 × 10 ms, about ten seconds; if the file never appears both ports read as 0
    // and isRunning() is false.
    for (int i = 0; i < 1000 && ! portFile.existsAsFile(); ++i)
        juce::Thread::sleep (10);
    // The file holds two space-separated numbers: the serving port, then the one closedPortUrl
    // uses.
    const auto ports = juce::StringArray::fromTokens (portFile.loadFileAsString(), " ", {});
    port = ports[0].getIntValue();
    closedPort = ports[1].getIntValue();
}

FeedServer::~FeedServer()
{
    // The process is killed and awaited before the folder is deleted, so it no longer writes into
    // the folder being removed.
    process.kill();
    process.waitForProcessToFinish (5000);
    folder.deleteRecursively();
}

juce::String FeedServer::url (const juce::String& path) const
{
    return juce::String (secure ? "https" : "http") + "://127.0.0.1:" + juce::String (port) + path;
}

juce::String FeedServer::closedPortUrl() const
{
    return "http://127.0.0.1:" + juce::String (closedPort) + "/feeds/good.json";
}

int FeedServer::requestsFor (const juce::String& name) const
{
    // The server keeps one count file per feed name; a missing file reads as 0.
    return folder.getChildFile ("count-" + name).loadFileAsString().getIntValue();
}

ChangeCounter::ChangeCounter (juce::ChangeBroadcaster& s) : source (s)
{
    source.addChangeListener (this);
}

ChangeCounter::~ChangeCounter()
{
    source.removeChangeListener (this);
}

void ChangeCounter::changeListenerCallback (juce::ChangeBroadcaster*)
{
    lastAt = juce::Time::getMillisecondCounterHiRes();
    // Only the first change sets firstAt, so once changes is above 0, firstAt is at most lastAt.
    if (changes++ == 0)
        firstAt = lastAt;
}

void CleanSettings::SetUp()
{
    auto settings = tavrin::settings::file();
    // Saving after clearing empties the file on disk too; TearDown repeats this so no test's
    // settings reach the next.
    settings->clear();
    settings->saveIfNeeded();
}

tavrin::online::HttpFunction shortRequest (int totalMs)
{
    return [totalMs] (const juce::URL& url, const juce::String& body, int)
    {
        tavrin::online::RequestLimits limits;
        // The connect limit is the smaller of 1000 ms and the total: 2000 gives 1000 to connect
        // and 2000 in all, while 500 gives 500 for both.
        limits.connectMs = juce::jmin (1000, totalMs);
        limits.totalMs = totalMs;
        return tavrin::online::httpRequest (url, body, limits);
    };
}

// slot is declared before checker, so it already exists when its address is handed to the checker.
TestChecker::TestChecker (tavrin::online::HttpFunction http, const juce::String& address, const juce::RSAKey& key)
    : checker ({ std::move (http), key, &slot, address })
{
}
} // namespace mirra::online::test
