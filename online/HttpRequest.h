#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace tavrin::online
{
// The transport the update checker calls; tests put their own in its place.
using HttpFunction = std::function<juce::String (const juce::URL& url, const juce::String& body, int timeoutMs)>;

// Bounds on one request. Whatever the server does, the request ends by totalMs.
struct RequestLimits
{
    int connectMs = 5000;
    int totalMs = 10000;
    size_t maxBodyBytes = 64 * 1024;
};

// One blocking GET (empty body) or JSON POST over http or https with certificate checks on.
// The body comes back only for a complete 200 response of valid UTF-8 within the limits;
// every failure is the empty text. A job thread asked to exit ends its request at once.
juce::String httpRequest (const juce::URL& url, const juce::String& body, int timeoutMs);
juce::String httpRequest (const juce::URL& url, const juce::String& body, const RequestLimits& limits);

juce::String userAgent();

// Strict UTF-8: no overlong forms, surrogates, code points past U+10FFFF or NUL bytes.
bool isStrictUtf8 (const char* data, size_t size);
} // namespace tavrin::online
