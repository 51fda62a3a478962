#pragma once

#include "support/MessagePump.h"

#include "online/UpdateChecker.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mirra::online::test
{
using mirra::test::pumpMessagesUntil;
// Feeds, keys and a masked key made at build time by the Python signer, never by the code under
// test.
struct Feeds
{
    juce::File folder;
    juce::RSAKey key, otherKey;
    juce::String keyText, label, masked, prefix;

    juce::String text (const juce::String& name) const;
};
const Feeds& feeds();

// The Python feed server on 127.0.0.1, plain or with a freshly made self-signed certificate.
class FeedServer
{
public:
    explicit FeedServer (bool tls = false);
    ~FeedServer();

    bool isRunning() const { return port > 0; }
    juce::String url (const juce::String& path) const;
    juce::String closedPortUrl() const;
    int requestsFor (const juce::String& name) const;

private:
    juce::File folder;
    juce::ChildProcess process;
    int port = 0, closedPort = 0;
    bool secure = false;
};

// Counts the change messages a checker delivers and notes when the first and the last came.
struct ChangeCounter : juce::ChangeListener
{
    explicit ChangeCounter (juce::ChangeBroadcaster& source);
    ~ChangeCounter() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::ChangeBroadcaster& source;
    int changes = 0;
    double firstAt = 0, lastAt = 0;
};

// Starts and ends each test with an empty settings file.
class CleanSettings : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override { SetUp(); }
};

// A request with short limits, so that the slow rows end in about two seconds.
tavrin::online::HttpFunction shortRequest (int totalMs = 2000);

// A checker with its own job slot, so that several can run at once.
struct TestChecker
{
    explicit TestChecker (tavrin::online::HttpFunction http, const juce::String& address = {},
                          const juce::RSAKey& key = feeds().key);

    std::unique_ptr<tavrin::online::Job> slot;
    tavrin::online::UpdateChecker checker;
};
} // namespace mirra::online::test
