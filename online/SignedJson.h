#pragma once

#include <juce_cryptography/juce_cryptography.h>

// A JSON object signed with raw RSA over the SHA-256 of its canonical text (the object less its
// "sig" member, written by JUCE on one line), the digest read as a little-endian number.
namespace tavrin::online
{
inline constexpr int maximumSignedTextBytes = 64 * 1024;
inline constexpr int maximumJsonDepth = 32;

// The object when the text is a small, shallow JSON object whose signature verifies; else void.
juce::var parseVerifiedJson (const juce::String& text, const juce::RSAKey& key);
bool verifySignedJson (const juce::var& object, const juce::RSAKey& key);
juce::String canonicalJson (const juce::var& object);
juce::BigInteger digestAsBigInteger (const juce::String& text);

// True when no array or object opens deeper than maximumDepth, strings (either quote) skipped.
bool isShallowJson (const juce::String& text, int maximumDepth);
} // namespace tavrin::online
