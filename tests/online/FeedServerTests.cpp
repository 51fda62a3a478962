// The update check end to end through the real request, against a hostile local server.
#include "OnlineTestSupport.h"

#include "core/Settings.h"
#include "core/SystemOpener.h"
#include "core/MirraProcessor.h"
#include "online/EditorLink.h"
#include "online/OnlineAddresses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace
{
using namespace tavrin::online;
using namespace mirra::online::test;

// Given to every row's transport through shortRequest; the request time measured on the job thread
// must stay within this plus slackMs.
constexpr int rowDeadlineMs = 2000; // the request's overall limit in these rows
// For the request itself, measured on the job thread. Loading the certificate store is one
// blocking step inside curl, several times slower under the sanitizers.
#if defined(__SANITIZE_ADDRESS__)
constexpr double slackMs = 4000;
#else
constexpr double slackMs = 500;
#endif
// How long the test pumps messages waiting for the changes to be posted: 2000 + 8000 = 10000 ms.
constexpr double postedWithinMs = rowDeadlineMs + 8000; // the message thread may be slow under load

// The transport, timed on the job thread.
HttpFunction timed (HttpFunction inner, std::atomic<double>& tookMs)
{
    // tookMs is captured by reference, so the atomic must outlive every request made through the
    // returned function; each test here keeps it alive until its checks have ended.
    return [inner, &tookMs] (const juce::URL& url, const juce::String& body, int timeoutMs)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        auto text = inner (url, body, timeoutMs);
        // Written only once inner returns, so a request that never came back leaves the value it
        // started with (-1 in RowRun).
        tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        return text;
    };
}

enum class Download
{
    none,   // no update, nothing to offer
    offered,
    refused // an update, but its link is not safe to open
};

// One expected outcome. row is the group number printed in the results table and shared by related
// cases; state is compared with the checker's state after the check.
struct Row
{
    const char* row;
    const char* name;
    juce::String path; // on the plain server; "tls:" for the TLS one, "closed" for a dead port
    int state;
    Download download;
};

// Short names so the rows below fit on one line each.
const int available = UpdateChecker::updateAvailable, upToDate = UpdateChecker::upToDate, failed = UpdateChecker::failed;

// The last row's address starts neither with "/" nor "tls:", so it is passed to the checker
// exactly as written.
const Row rows[] = {
    { "1", "good feed", "/feeds/good.json", available, Download::offered },
    { "2", "current version", "/feeds/current.json", upToDate, Download::none },
    { "3", "another key", "/feeds/other-key.json", failed, Download::none },
    { "4", "one byte changed", "/feeds/changed-byte.json", failed, Download::none },
    { "4", "members reordered", "/feeds/reordered.json", failed, Download::none },
    { "5", "sig empty", "/feeds/sig-empty.json", failed, Download::none },
    { "5", "sig zero", "/feeds/sig-zero.json", failed, Download::none },
    { "5", "sig negative", "/feeds/sig-negative.json", failed, Download::none },
    { "5", "sig 0x", "/feeds/sig-0x.json", failed, Download::none },
    { "5", "sig junk inside", "/feeds/sig-junk.json", failed, Download::none },
    { "5", "sig plus modulus", "/feeds/sig-times-n.json", failed, Download::none },
    { "5", "sig 10000 digits", "/feeds/sig-huge.json", failed, Download::none },
    { "6", "product MIRRA-47", "/feeds/wrong-product.json", failed, Download::none },
    { "6", "top-level array", "/feeds/array.json", failed, Download::none },
    { "6", "empty object", "/feeds/empty-object.json", failed, Download::none },
    { "6", "null", "/feeds/null.json", failed, Download::none },
    { "6", "empty body", "/feeds/empty.json", failed, Download::none },
    { "7", "200 KB of [", "/feeds/deep-200k.json", failed, Download::none },
    { "7", "20 KB of [", "/feeds/deep-20k.json", failed, Download::none },
    { "8", "invalid UTF-8", "/feeds/invalid-utf8.json", failed, Download::none },
    { "8", "overlong UTF-8", "/feeds/overlong-utf8.json", failed, Download::none },
    { "8", "UTF-16", "/feeds/utf16.json", failed, Download::none },
    { "9", "404", "/status/404", failed, Download::none },
    { "9", "500", "/status/500", failed, Download::none },
    { "9", "204", "/status/204", failed, Download::none },
    { "10", "302 to a good feed", "/redirect/1/good.json", available, Download::offered },
    { "10", "5 redirects", "/redirect/5/good.json", available, Download::offered },
    { "11", "6 redirects", "/redirect/6/good.json", failed, Download::none },
    { "11", "redirect loop", "/loop", failed, Download::none },
    { "11", "redirect to file:", "/to-file", failed, Download::none },
    { "11", "redirect to ftp:", "/to-ftp", failed, Download::none },
    { "12", "Content-Length 10^15", "/huge-length", failed, Download::none },
    { "13", "64 MiB body", "/big", failed, Download::none },
    { "14", "truncated body", "/truncated", failed, Download::none },
    { "15", "trickle 2 B/s", "/trickle/2", failed, Download::none },
    { "15", "trickle 200 B/s", "/trickle/200", failed, Download::none },
    { "16", "silent server", "/silent", failed, Download::none },
    { "16", "refused connection", "closed", failed, Download::none },
    { "17", "link with $(...)", "/feeds/link-dollar.json", available, Download::refused },
    { "17", "link with a quote", "/feeds/link-quote.json", available, Download::refused },
    { "17", "link with a space", "/feeds/link-space.json", available, Download::refused },
    { "17", "link with a newline", "/feeds/link-newline.json", available, Download::refused },
    { "17", "http link", "/feeds/link-http.json", available, Download::refused },
    { "17", "no link", "/feeds/link-missing.json", available, Download::refused },
    { "18", "proper https link", "/feeds/good.json", available, Download::offered },
    { "19", "self-signed TLS", "tls:/feeds/good.json", failed, Download::none },
    { "-", "file: address", "file:///etc/passwd", failed, Download::none },
};

// What one row needs for the whole test. requestMs starts at -1 so that a request that never
// returned fails the EXPECT_GE check below.
struct RowRun
{
    std::atomic<double> requestMs { -1 };
    std::unique_ptr<TestChecker> test;
    std::unique_ptr<ChangeCounter> changes;
    double startedAt = 0;
};

TEST (FeedServer, HostileServersAndFeedsEndAsTheyShouldByTheDeadline)
{
    FeedServer server, tlsServer (true);
    ASSERT_TRUE (server.isRunning());
    ASSERT_TRUE (tlsServer.isRunning());

    // Must still be missing at the end; no row may lead to this file being created.
    const auto marker = juce::File::getCurrentWorkingDirectory().getChildFile ("mirra-feed-marker");
    juce::StringArray opened;
    // While the recorder lives, every target passed to the opener is added to opened, so the final
    // comparison shows what would have been opened.
    tavrin::ScopedOpenerRecorder recorder ([&] (const juce::String& target) { opened.add (target); });

    // Every row at once: the slow ones overlap instead of adding up.
    std::vector<RowRun> runs (std::size (rows));
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        // For example "tls:/feeds/good.json" becomes the TLS server's URL for "/feeds/good.json",
        // "closed" becomes a port where nothing listens, and any other text is used as it stands.
        juce::String address = row.path == "closed"           ? server.closedPortUrl()
                               : row.path.startsWith ("tls:") ? tlsServer.url (row.path.fromFirstOccurrenceOf ("tls:", false, false))
                               : row.path.startsWith ("/")    ? server.url (row.path)
                                                              : row.path;
        runs[i].test = std::make_unique<TestChecker> (timed (shortRequest (rowDeadlineMs), runs[i].requestMs), address);
        runs[i].changes = std::make_unique<ChangeCounter> (runs[i].test->checker);
        // Taken just before checkNow, so the posted time counts from the start of this row's own
        // check.
        runs[i].startedAt = juce::Time::getMillisecondCounterHiRes();
        runs[i].test->checker.checkNow();
    }

    const auto allPosted = [&]
    {
        for (auto& run : runs)
            if (run.changes->changes == 0)
                return false;
        return true;
    };
    // The result is ignored: a row whose change never arrived fails its own check below, with its
    // label.
    pumpMessagesUntil (allPosted, (int) postedWithinMs);

    std::printf ("%-4s %-24s %-16s %10s %10s\n", "row", "case", "state", "request ms", "posted ms");
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& row = rows[i];
        auto& run = runs[i];
        auto& checker = run.test->checker;
        const auto label = juce::String (row.row) + " " + row.name;
        // -1 is printed for a row whose change was never posted.
        const auto postedMs = run.changes->changes > 0 ? run.changes->firstAt - run.startedAt : -1.0;
        const auto requestMs = run.requestMs.load();
        static const char* stateNames[] = { "notChecked", "upToDate", "updateAvailable", "failed" };
        // jlimit keeps an unexpected state value from reading past the end of stateNames.
        std::printf ("%-4s %-24s %-16s %10.0f %10.0f\n", row.row, row.name, stateNames[juce::jlimit (0, 3, checker.state.load())],
                     requestMs, postedMs);

        EXPECT_EQ (run.changes->changes, 1) << label << ": the change is posted";
        EXPECT_GE (requestMs, 0.0) << label;
        EXPECT_LE (requestMs, rowDeadlineMs + slackMs) << label << ": ends by the deadline";
        EXPECT_EQ (checker.state.load(), row.state) << label;
        EXPECT_EQ (checker.isUpdateAvailable(), row.state == available) << label;

        const auto info = checker.getInfo();
        // The badge reads "UPDATE 1.0.2" only when an update is available, and is empty otherwise,
        // failures included.
        EXPECT_EQ (badgeText (checker.isUpdateAvailable(), info), row.state == available ? "UPDATE 1.0.2" : "") << label;
        EXPECT_EQ (info.hasDownloadLink(), row.download == Download::offered) << label;
        if (row.download != Download::none)
        {
            // openLink must report whether the link went to the opener: true for a proper link,
            // false for every refused one.
            EXPECT_EQ (tavrin::openLink (info.download), row.download == Download::offered) << label;
        }
    }
    for (size_t i = 0; i < std::size (rows); ++i)
    {
        // A refused connection must fail before the deadline, unlike the silent server, which runs
        // up to it.
        if (rows[i].path == "closed")
        {
            EXPECT_LT (runs[i].requestMs.load(), (double) rowDeadlineMs) << "a refused connection fails without waiting for the deadline";
        }
    }

    // Only the proper links reached the opener, each whole.
    juce::StringArray expected;
    // One entry per offered row (the good feed, both redirect rows and the proper https link), so
    // the opener must have seen that link four times and nothing else.
    for (const auto& row : rows)
        if (row.download == Download::offered)
            expected.add ("https://tavrin-dsp.example/download/mirra-46-1.0.2.exe");
    EXPECT_EQ (opened, expected);
    EXPECT_FALSE (marker.exists());
}

TEST (FeedServer, TwoAutomaticChecksWithinADaySendOneRequest)
{
    FeedServer server;
    ASSERT_TRUE (server.isRunning());
    auto settings = tavrin::settings::file();
    // A last check at time 0 makes the first automatic check due.
    settings->setValue (tavrin::settings::keys::lastUpdateCheck, "0");
    settings->setValue (tavrin::settings::keys::updateUrl, server.url ("/counted/good.json"));

    for (int process = 0; process < 2; ++process)
    {
        // A fresh checker stands for a fresh process; the settings file is shared.
        std::atomic<double> requestMs { 0 };
        TestChecker test (timed (shortRequest (rowDeadlineMs), requestMs));
        ChangeCounter changes (test.checker);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Only the first pass sends a request; the second finds a recent check in the shared
        // settings and is not due.
        test.checker.checkIfDue();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.changes == 1; }, rowDeadlineMs + 5000));
        EXPECT_LE (changes.firstAt - start, postedWithinMs);
        EXPECT_LE (requestMs.load(), rowDeadlineMs + slackMs);
        std::printf ("22   automatic check %d        %-16s %8.0f\n", process + 1,
                     process == 0 ? "updateAvailable" : "notChecked", changes.firstAt - start);
        // The second checker stays notChecked, yet the wait above still needs its one posted
        // change.
        EXPECT_EQ (test.checker.state.load(), process == 0 ? UpdateChecker::updateAvailable : UpdateChecker::notChecked);
    }
    // The server counts requests per feed, so exactly one shows that the second pass made none.
    EXPECT_EQ (server.requestsFor ("good.json"), 1);
    // Removed so that later tests read the default update address.
    settings->removeValue (tavrin::settings::keys::updateUrl);
}

TEST (FeedServer, ACriticalUpdateCheckedTwiceOpensOneDialog)
{
    FeedServer server;
    ASSERT_TRUE (server.isRunning());
    // Cleared so that a flag left by an earlier run does not hide the dialog.
    tavrin::settings::file()->removeValue ("criticalShown_1.0.2");
    std::atomic<double> requestMs { 0 };
    TestChecker test (timed (shortRequest (rowDeadlineMs), requestMs), server.url ("/feeds/critical.json"));
    EditorLink first (test.checker), second (test.checker);
    int dialogs = 0;
    EditorLink* shownBy = nullptr;
    UpdateInfo shown;
    // link refers to first or second, and the inner lambda keeps that reference along with the
    // counters, all of which outlive both checks.
    const auto showFrom = [&] (EditorLink& link)
    {
        return [&] (const UpdateInfo& info)
        {
            ++dialogs;
            shownBy = &link;
            shown = info;
        };
    };
    first.onUpdateAvailable = showFrom (first);
    second.onUpdateAvailable = showFrom (second);

    ChangeCounter changes (test.checker);
    for (int check = 1; check <= 2; ++check)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        test.checker.checkNow();
        // Waits for this check's own change: the counter reaches 1 after the first check and 2
        // after the second.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return changes.changes == check; }, rowDeadlineMs + 5000));
        EXPECT_LE (changes.lastAt - start, postedWithinMs);
        EXPECT_LE (requestMs.load(), rowDeadlineMs + slackMs);
        std::printf ("21   critical, check %d         %-16s %8.0f\n", check, "updateAvailable", changes.lastAt - start);
        EXPECT_EQ (test.checker.state.load(), UpdateChecker::updateAvailable);
    }
    // Two checks and two editors still give one dialog in all.
    EXPECT_EQ (dialogs, 1);
    // Shown counts once the user has answered the dialog, not when it opens.
    EXPECT_FALSE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
    ASSERT_NE (shownBy, nullptr);
    shownBy->noticeDismissed (shown);
    EXPECT_TRUE (tavrin::settings::file()->getBoolValue ("criticalShown_1.0.2"));
}

// Runs in a child process of this executable, so that an abort shows as its exit.
TEST (FeedServer, TheLastProcessorGoingMidRequestReturnsPromptlyAndNothingAborts)
{
    // Set only in the child started below, so the child runs this branch and the parent runs the
    // server side.
    if (const auto* address = std::getenv ("MIRRA_ONLINE_CHILD_URL"))
    {
        auto processor = std::make_unique<MirraProcessor>();
        // The default limits: without the cancel this request would run ten seconds.
        std::atomic<bool> requesting { false };
        // The wrapper marks when the real request starts, so the processor is destroyed only while
        // that request is under way.
        UpdateChecker checker ({ [&requesting] (const juce::URL& url, const juce::String& body, int timeoutMs)
                                 {
                                     requesting = true;
                                     return httpRequest (url, body, timeoutMs);
                                 },
                                 feeds().key, &jobSlots()[0], address });
        checker.checkNow();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return requesting.load(); }, 5000));
        // Gives the request time to get deep into its transfer before the processor goes.
        juce::Thread::sleep (300);
        ASSERT_NE (jobSlots()[0], nullptr);
        ASSERT_TRUE (jobSlots()[0]->isThreadRunning());

        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Destroying the processor has to end the running request: the time is measured and job
        // slot 0 must be empty afterwards, with the check failed.
        processor.reset();
        const auto tookMs = juce::Time::getMillisecondCounterHiRes() - start;
        std::printf ("destruction took %.0f ms\n", tookMs);
        EXPECT_LE (tookMs, 2000.0);
        EXPECT_EQ (jobSlots()[0], nullptr);
        EXPECT_EQ (checker.state.load(), UpdateChecker::failed);
        return;
    }

    FeedServer server;
    ASSERT_TRUE (server.isRunning());
    // One server sends very slowly and one never answers, so either request would hold the thread
    // until its limit without the cancel.
    for (const auto* path : { "/trickle/200", "/silent" })
    {
        // The child inherits the environment, so this address is what the child branch above
        // reads.
        setenv ("MIRRA_ONLINE_CHILD_URL", server.url (path).toRawUTF8(), 1);
        juce::ChildProcess child;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // Runs this same executable filtered to this one test, so the child takes the branch
        // above.
        ASSERT_TRUE (child.start (juce::StringArray { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                                      "--gtest_filter=FeedServer.TheLastProcessorGoingMidRequestReturnsPromptlyAndNothingAborts" }));
        const auto output = child.readAllProcessOutput();
        ASSERT_TRUE (child.waitForProcessToFinish (30000));
        unsetenv ("MIRRA_ONLINE_CHILD_URL");
        // Prints the child's own "destruction took" line next to how long the whole child ran.
        std::printf ("20   %-24s child ran %.0f ms, %s\n", path, juce::Time::getMillisecondCounterHiRes() - start,
                     output.fromFirstOccurrenceOf ("destruction took", true, false).upToFirstOccurrenceOf ("\n", false, false).toRawUTF8());
        // Exit code 0 and the passed line together show the child ran the test to the end and
        // nothing aborted.
        EXPECT_EQ (child.getExitCode(), 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 1 test")) << output;
    }
}
} // namespace
