/*
 * Checks the loader that turns masked hex text into an RSA key: first the keystream the mask is
 * built from, then a round trip with a key masked outside the loader, and refusal of a wrong
 * label, a mismatched prefix, empty or non-hex text and weak keys whose digest still matches. It
 * then checks that the key data built into the product loads as expected and is the same key the
 * update checker loads. The last test asks git for tracked files holding private key text.
 */
#include "OnlineTestSupport.h"

#include "online/FeedKey.h"
#include "online/FeedKeyData.h"

#include "TestPaths.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavrin::online;
using mirra::online::test::feeds;

TEST (FeedKey, KeystreamIsTheLabelsCountedDigestsJoined)
{
    // The keystream is expected to be SHA-256 of "label:0", "label:1" and so on, joined and cut to
    // the length asked for; 33 bytes are the whole first digest plus the first byte of the second.
    const auto first = juce::SHA256 (juce::String ("label:0").toUTF8()).getRawData();
    const auto second = juce::SHA256 (juce::String ("label:1").toUTF8()).getRawData();
    const auto stream = maskKeystream ("label", 33);
    ASSERT_EQ (stream.getSize(), 33u);
    EXPECT_EQ (memcmp (stream.getData(), first.getData(), 32), 0);
    EXPECT_EQ (stream[32], second[0]);
    // A length of zero gives an empty block, not one whole digest.
    EXPECT_EQ (maskKeystream ("label", 0).getSize(), 0u);
}

TEST (FeedKey, LoadsAKeyMaskedByTheIndependentMasker)
{
    const auto& made = feeds();
    ASSERT_TRUE (made.key.isValid());
    // unmaskHex on its own must already give back the key text, before loadMaskedKey is tried as a
    // whole.
    EXPECT_EQ (unmaskHex (made.masked, made.label), made.keyText);

    juce::RSAKey loaded;
    EXPECT_TRUE (loadMaskedKey (made.masked, made.label, made.prefix, loaded));
    EXPECT_EQ (loaded, made.key);

    struct Case
    {
        const char* name;
        juce::String masked, label, prefix;
    };
    const Case refused[] = {
        { "wrong label", made.masked, made.label + "x", made.prefix },
        { "prefix mismatch", made.masked, made.label, (made.prefix.startsWith ("0") ? "1" : "0") + made.prefix.substring (1) },
        { "empty", "", made.label, made.prefix },
        { "not hex", "zz" + made.masked, made.label, made.prefix },
    };
    for (const auto& c : refused)
    {
        // out starts as a valid key, so the isValid check below shows that a refused load clears
        // it instead of leaving the old key in place.
        juce::RSAKey out (made.keyText);
        EXPECT_FALSE (loadMaskedKey (c.masked, c.label, c.prefix, out)) << c.name;
        EXPECT_FALSE (out.isValid()) << c.name;
    }
}

TEST (FeedKey, RefusesKeysTooWeakToTrustEvenWhenTheDigestMatches)
{
    const juce::StringArray weak {
        "10001,c5",              // a tiny modulus
        "10000," + juce::String::repeatedString ("f", 512), // an even exponent
        "1," + juce::String::repeatedString ("f", 512),     // exponent one
        "10001",                 // no modulus
    };
    for (const auto& text : weak)
    {
        // Each text is masked here by XOR with the keystream and given its own full SHA-256 hex as
        // the prefix, so the digest check passes and only the key's own values can make the loader
        // refuse it.
        const auto bytes = text.getNumBytesAsUTF8();
        const auto stream = maskKeystream ("l", bytes);
        juce::MemoryBlock masked (text.toRawUTF8(), bytes);
        for (size_t i = 0; i < bytes; ++i)
            masked[i] = (char) (masked[i] ^ stream[i]);
        juce::RSAKey out;
        EXPECT_FALSE (loadMaskedKey (juce::String::toHexString (masked.getData(), (int) bytes, 0), "l", sha256Hex (text), out)) << text;
    }
}

TEST (FeedKey, TheBuiltInKeyLoadsAndIsOurOwn)
{
    juce::RSAKey key;
    ASSERT_TRUE (loadMaskedKey (feedKeyData::masked, feedKeyData::label, feedKeyData::digestPrefix, key));
    // toString gives the exponent and the modulus in hex, split at the first comma.
    const auto modulus = key.toString().fromFirstOccurrenceOf (",", false, false);
    EXPECT_EQ (key.toString().upToFirstOccurrenceOf (",", false, false), "10001");
    EXPECT_EQ (modulus.length(), 768); // 3072 bits
    EXPECT_EQ (juce::String (feedKeyData::label).length(), 24);
    // The checker must load exactly the built-in key, not some other one.
    EXPECT_EQ (UpdateChecker::loadFeedKey(), key);
}

TEST (FeedKey, NoPrivateKeyIsTracked)
{
    juce::ChildProcess git;
    // Split so that this file does not find itself.
    ASSERT_TRUE (git.start (juce::StringArray { "git", "-C", MIRRA_SOURCE_DIR, "grep", "-l", "-I", "-e", juce::String ("PRIVATE") + " KEY" },
                            juce::ChildProcess::wantStdOut));
    // Output is read before waiting for the exit, so a long list of matches cannot leave the child
    // waiting.
    const auto found = git.readAllProcessOutput();
    ASSERT_TRUE (git.waitForProcessToFinish (30000));
    // git grep exits with 1 when nothing matches and above 1 on an error such as running outside a
    // repository, so only the latter skips the test.
    if (git.getExitCode() > 1)
        GTEST_SKIP() << "the sources are not a git checkout";
    EXPECT_EQ (found.trim(), "") << "tracked files holding a private key";
}
} // namespace
