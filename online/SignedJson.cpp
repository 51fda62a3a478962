/*
 * Checks a signed JSON object. The text is bounded in size and nesting depth before JUCE parses
 * it. The signature is raised to the key's exponent modulo its modulus, and the result is compared
 * with the SHA-256 of canonicalJson, read as a number.
 */
#include "online/SignedJson.h"

namespace tavrin::online
{
namespace
{
// The modulus, read from the key's own text form (RSAKey keeps it private).
juce::BigInteger modulusOf (const juce::RSAKey& key)
{
    juce::BigInteger modulus;
    // RSAKey's text is two hex parts joined by a comma; the part after the comma is parsed as the
    // modulus.
    modulus.parseString (key.toString().fromFirstOccurrenceOf (",", false, false), 16);
    return modulus;
}
} // namespace

// Counts bracket depth outside strings. With maximumDepth 2, "[[[" fails at the third bracket,
// while "[\"[[[\"]" passes because the quoted brackets are skipped.
bool isShallowJson (const juce::String& text, int maximumDepth)
{
    int depth = 0;
    juce::juce_wchar quote = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (quote != 0)
        {
            if (c == '\\')
            {
                // A backslash skips the next character, so \" does not end the string; a backslash
                // at the very end stops the scan.
                if ((++p).isEmpty())
                    break;
            }
            else if (c == quote)
            {
                quote = 0;
            }
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maximumDepth)
                return false;
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }
    return true;
}

juce::var parseVerifiedJson (const juce::String& text, const juce::RSAKey& key)
{
    // JUCE's parser recurses once per level and holds the whole text: bound both first.
    if (text.getNumBytesAsUTF8() > (size_t) maximumSignedTextBytes || ! isShallowJson (text, maximumJsonDepth))
        return {};

    // Only an object is accepted; a verified array or plain value still gives void.
    const auto v = juce::JSON::parse (text);
    return v.isObject() && verifySignedJson (v, key) ? v : juce::var();
}

bool verifySignedJson (const juce::var& object, const juce::RSAKey& key)
{
    // On a non-object this gives a void value, which fails the isString test.
    const auto& sigValue = object["sig"];
    if (! sigValue.isString() || ! key.isValid())
        return false;

    const auto sig = sigValue.toString();
    const auto modulus = modulusOf (key);
    // A signature may not have more hex digits than the modulus: 512 digits for a 2048-bit
    // modulus.
    const auto modulusDigits = modulus.toString (16).length();
    if (sig.isEmpty() || sig.length() > modulusDigits || ! sig.containsOnly ("0123456789abcdefABCDEF"))
        return false;

    juce::BigInteger s;
    s.parseString (sig, 16);
    // Only values from 1 to modulus - 1 are taken as signatures.
    if (s.isZero() || s.compareAbsolute (modulus) >= 0)
        return false;

    // applyToValue replaces s in place with s raised to the exponent, modulo the modulus.
    if (! key.applyToValue (s))
        return false;
    return s == digestAsBigInteger (canonicalJson (object));
}

juce::String canonicalJson (const juce::var& object)
{
    auto* source = object.getDynamicObject();
    if (source == nullptr)
        return {};

    // Built as a copy so the caller's object keeps its "sig" member.
    juce::DynamicObject::Ptr copy (new juce::DynamicObject());
    for (const auto& member : source->getProperties())
        if (member.name.toString() != "sig")
            copy->setProperty (member.name, member.value);
    // The copy keeps the members in the order they were parsed, so that order is part of the
    // signed text; 15 sets the decimal places written for doubles.
    return juce::JSON::toString (juce::var (copy.get()), true, 15);
}

juce::BigInteger digestAsBigInteger (const juce::String& text)
{
    juce::BigInteger digest;
    digest.loadFromMemoryBlock (juce::SHA256 (text.toUTF8()).getRawData());
    return digest;
}
} // namespace tavrin::online
