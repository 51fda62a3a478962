/*
 * Turns a hex string, XOR-masked with a SHA-256 counter keystream, back into RSA key text, and
 * accepts that text only if it is well formed and its digest matches a given prefix. loadMaskedKey
 * runs the whole chain in order: unmaskHex (built on maskKeystream), then the shape check, then
 * sha256Hex, and only then the key constructor.
 */
#include "online/FeedKey.h"

namespace tavrin::online
{
namespace
{
constexpr int minimumModulusBits = 2048;

juce::MemoryBlock sha256Of (const juce::String& text)
{
    return juce::SHA256 (text.toUTF8()).getRawData();
}

bool isPlainHex (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789abcdefABCDEF");
}

// An exponent of at least 3 that is odd and a modulus of a size worth trusting.
bool isSaneKeyText (const juce::String& text)
{
    const auto exponentText = text.upToFirstOccurrenceOf (",", false, false);
    const auto modulusText = text.fromFirstOccurrenceOf (",", false, false);
    if (! isPlainHex (exponentText) || ! isPlainHex (modulusText))
        return false;

    juce::BigInteger exponent, modulus;
    exponent.parseString (exponentText, 16);
    modulus.parseString (modulusText, 16);
    // exponent[0] is the lowest bit, so together with "> 1" only odd exponents from 3 up pass. For
    // size, a 512-digit modulus whose first digit is 1 has 2045 bits and is refused.
    return exponent[0] && exponent > juce::BigInteger (1) && modulus.getHighestBit() + 1 >= minimumModulusBits && modulus[0];
}
} // namespace

juce::MemoryBlock maskKeystream (const juce::String& label, size_t length)
{
    juce::MemoryBlock stream;
    // Each round adds 32 bytes. For length 70, counters 0, 1 and 2 give 96 bytes, which setSize
    // then cuts to 70.
    for (int counter = 0; stream.getSize() < length; ++counter)
        stream.append (sha256Of (label + ":" + juce::String (counter)).getData(), 32);
    stream.setSize (length);
    return stream;
}

juce::String unmaskHex (const juce::String& hexText, const juce::String& label)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (hexText);
    const auto mask = maskKeystream (label, bytes.getSize());

    juce::String text;
    text.preallocateBytes (bytes.getSize() * 2);
    for (size_t i = 0; i < bytes.getSize(); ++i)
        text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) (bytes[i] ^ mask[i]));
    return text;
}

bool loadMaskedKey (const juce::String& maskedHex, const juce::String& label,
                    const juce::String& expectedDigestPrefix, juce::RSAKey& out)
{
    const auto text = unmaskHex (maskedHex, label);
    out = juce::RSAKey();
    // The digest check is an exact comparison, so the expected prefix must be the same 32
    // lowercase digits that sha256Hex gives.
    if (! text.containsChar (',') || ! isSaneKeyText (text) || sha256Hex (text) != expectedDigestPrefix)
        return false;
    out = juce::RSAKey (text);
    return out.isValid();
}

juce::String sha256Hex (const juce::String& text)
{
    // 32 hex digits are the first 16 of the digest's 32 bytes.
    return juce::SHA256 (text.toUTF8()).toHexString().toLowerCase().substring (0, 32);
}
} // namespace tavrin::online
