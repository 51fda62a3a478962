#pragma once

#include <juce_cryptography/juce_cryptography.h>

// The public key that verifies the update feed is kept masked, so the library's data holds no
// key text to search for; the secret is the private key, which never ships.
namespace tavrin::online
{
// SHA-256 of label + ":0", of label + ":1", ... joined and cut to length bytes.
juce::MemoryBlock maskKeystream (const juce::String& label, size_t length);

// The hex text decoded and XORed with the label's keystream, one character per byte.
juce::String unmaskHex (const juce::String& hexText, const juce::String& label);

// True when the unmasked text is a usable public key ("<e hex>,<n hex>") whose digest starts
// with the expected prefix. Otherwise out is an empty key, which verifies nothing.
bool loadMaskedKey (const juce::String& maskedHex, const juce::String& label,
                    const juce::String& expectedDigestPrefix, juce::RSAKey& out);

// The first 32 lowercase hex digits of the SHA-256 of the text's UTF-8 bytes.
juce::String sha256Hex (const juce::String& text);
} // namespace tavrin::online
