/*
 * Tests the check that feed JSON was signed with the feed key and left unchanged, and the helpers
 * it rests on. These are the canonical text that is signed, the SHA-256 digest read as a big
 * integer, and a scan that rejects text too deeply nested or with overlong numbers before parsing.
 * Feeds come from the build-time folder through feeds(), so the code under test never signs
 * anything itself. parseVerifiedJson yields an object only when verification passes, so every
 * check here is made through isObject.
 */
#include "OnlineTestSupport.h"

#include "online/FeedKey.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavrin::online;
using mirra::online::test::feeds;

TEST (SignedJson, AcceptsOnlyFeedsTheKeyHolderSignedUnchanged)
{
    const auto& made = feeds();
    ASSERT_TRUE (made.key.isValid());

    struct Case
    {
        const char* feed;
        bool verifies;
    };
    // Each feed is checked against the same key; only the four signed, unchanged objects pass,
    // whatever their content.
    const Case cases[] = {
        { "good.json", true },
        { "current.json", true },
        { "escaped.json", true },
        { "wrong-product.json", true }, // signed: the product test is the checker's
        { "other-key.json", false },
        { "changed-byte.json", false },
        { "reordered.json", false },
        { "sig-missing.json", false },
        { "sig-empty.json", false },
        { "sig-zero.json", false },
        { "sig-negative.json", false },
        { "sig-0x.json", false },
        { "sig-junk.json", false },
        { "sig-spaces.json", false },
        { "sig-times-n.json", false },
        { "sig-modulus.json", false },
        { "sig-huge.json", false },
        { "sig-number.json", false },
        { "array.json", false },
        { "empty-object.json", false },
        { "null.json", false },
        { "empty.json", false },
        { "deep-200k.json", false },
        { "deep-20k.json", false },
        { "deep-33.json", false },
    };
    for (const auto& c : cases)
    {
        const auto text = made.text (c.feed);
        const auto v = parseVerifiedJson (text, made.key);
        EXPECT_EQ (v.isObject(), c.verifies) << c.feed;
    }

    // An empty key must reject a feed that is otherwise good, and so must the other key.
    EXPECT_FALSE (parseVerifiedJson (made.text ("good.json"), juce::RSAKey()).isObject());
    EXPECT_FALSE (parseVerifiedJson (made.text ("good.json"), made.otherKey).isObject());
}

TEST (SignedJson, CanonicalTextIsTheOneLineFormWithoutTheSignature)
{
    const auto v = juce::JSON::parse (R"({"b": [1, [], {}], "sig": "ab", "a": {"x": "\u00dc\n/"}, "e": []})");
    EXPECT_EQ (canonicalJson (v), R"({"b": [1, [], {}], "a": {"x": "\u00dc\n/"}, "e": []})");
    // Anything that is not an object gives empty canonical text.
    EXPECT_EQ (canonicalJson (juce::var ("text")), "");
    EXPECT_EQ (sha256Hex ("abc"), "ba7816bf8f01cfea414140de5dae2223");

    // The digest is read with byte 0 as its least significant byte.
    const auto digest = juce::SHA256 (juce::String ("abc").toUTF8()).getRawData();
    // The lowest two hex digits of the integer must equal digest byte 0, so reading the bytes in
    // the other order fails.
    EXPECT_EQ (digestAsBigInteger ("abc").toString (16).getLastCharacters (2), juce::String::toHexString (digest.getData(), 1));
}

TEST (SignedJson, PreParseScanBoundsDepthAndNumbersOutsideStrings)
{
    // 33 opening brackets is one past the limit of 32 passed to isParsableJsonText.
    const auto deep = juce::String::repeatedString ("[", 33);
    const auto longNumber = juce::String::repeatedString ("9", 19);
    struct Case
    {
        const char* name;
        juce::String text;
        bool parsable;
    };
    // Depth and digit runs count only outside strings, single- or double-quoted. An escaped quote
    // keeps the brackets inside the string, while an escaped backslash lets the next quote close
    // it, leaving 33 brackets outside. Eighteen digits pass and nineteen fail, also after "0.".
    const Case cases[] = {
        { "33 deep", deep, false },
        { "32 deep", juce::String::repeatedString ("[", 32), true },
        { "deep in a string", "{\"a\": \"" + deep + "\"}", true },
        { "deep in a single-quoted string", "{'a': '" + deep + "'}", true },
        { "escaped quote inside", "{\"a\": \"\\\"" + deep + "\"}", true },
        { "escaped backslash ends the string", "{\"a\": \"\\\\\"" + deep + "}", false },
        { "18 digits", "{\"a\": " + longNumber.substring (1) + "}", true },
        { "19 digits", "{\"a\": " + longNumber + "}", false },
        { "fraction of 19 digits", "{\"a\": 0." + longNumber + "}", false },
        { "long digits in a string", "{\"a\": \"" + longNumber + longNumber + "\"}", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isParsableJsonText (c.text, 32), c.parsable) << c.name;
}
} // namespace
