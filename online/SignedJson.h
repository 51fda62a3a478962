#pragma once

#include <juce_cryptography/juce_cryptography.h>

// A JSON object signed with raw RSA over the SHA-256 of its canonical text (the object less its
// "sig" member, written by JUCE on one line), the digest read as a little-endian number.
namespace tavrin::online
{
inline constexpr int maximumSignedTextBytes = 64 * 1024;
inline constexpr int maximumJsonDepth = 32;
inline constexpr int maximumNumberDigits = 18; // always fits the parser's 64-bit accumulator

// The object when the text is a small, shallow JSON object whose signature verifies; else void.
juce::var parseVerifiedJson (const juce::String& text, const juce::RSAKey& key);
bool verifySignedJson (const juce::var& object, const juce::RSAKey& key);
juce::String canonicalJson (const juce::var& object);
juce::BigInteger digestAsBigInteger (const juce::String& text);

// True when JUCE's parser can take the text safely: no array or object opens deeper than
// maximumDepth and no number has more than maximumNumberDigits digits in a row (a longer one
// overflows the parser's integer). Strings, in either quote, are skipped.
bool isParsableJsonText (const juce::String& text, int maximumDepth);
} // namespace tavrin::online
