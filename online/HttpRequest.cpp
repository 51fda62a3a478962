/*
 * Performs one blocking HTTP request with libcurl. An easy handle is driven through a multi handle
 * so the calling thread can stop it. configure sets headers and limits; writeBody gathers the
 * reply into a Transfer capped at maxBodyBytes; perform polls until curl finishes, the deadline
 * passes or the thread is asked to exit. httpRequest returns the body only when every step
 * succeeded and the bytes pass isStrictUtf8.
 */
#include "online/HttpRequest.h"

#include "online/ProductInfo.h"

#include <curl/curl.h>

#include <string>

namespace tavrin::online
{
namespace
{
// How long one poll may sleep, and so roughly the longest delay before a stop request or the
// deadline is noticed.
constexpr int pollIntervalMs = 50;

bool initialiseCurl()
{
    // A function-local static is initialised once, even across threads. A failed initialisation is
    // remembered, and every later request then returns empty.
    static const bool ready = curl_global_init (CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

struct Transfer
{
    std::string body;
    size_t cap = 0;
    bool overCap = false;
};

size_t writeBody (char* data, size_t size, size_t count, void* context)
{
    auto& transfer = *static_cast<Transfer*> (context);
    const auto bytes = size * count;
    // The body never grows past cap, so the subtraction cannot wrap. With cap 65536, body 65000
    // and a 1000-byte chunk, 1000 > 536 sets overCap.
    if (bytes > transfer.cap - transfer.body.size())
    {
        transfer.overCap = true;
        return 0; // ends the transfer with a write error
    }
    transfer.body.append (data, bytes);
    return bytes;
}

struct EasyHandle
{
    CURL* handle = curl_easy_init();
    curl_slist* headers = nullptr;
    ~EasyHandle()
    {
        if (handle != nullptr)
            curl_easy_cleanup (handle);
        // curl_slist_free_all accepts a null list, so a handle that never got headers is fine.
        curl_slist_free_all (headers);
    }
};

struct MultiHandle
{
    CURLM* handle = curl_multi_init();
    // Set only once the easy handle is really added, so the destructor never removes a handle the
    // multi handle does not hold.
    CURL* attached = nullptr;
    ~MultiHandle()
    {
        if (handle != nullptr && attached != nullptr)
            curl_multi_remove_handle (handle, attached);
        if (handle != nullptr)
            curl_multi_cleanup (handle);
    }
};

bool addHeader (EasyHandle& easy, const juce::String& line)
{
    auto* list = curl_slist_append (easy.headers, line.toRawUTF8());
    // On failure the old list is kept in easy.headers, so the destructor still frees it.
    if (list == nullptr)
        return false;
    easy.headers = list;
    return true;
}

bool configure (EasyHandle& easy, const std::string& address, const std::string& postData, bool post,
                const RequestLimits& limits, Transfer& transfer)
{
    auto* h = easy.handle;
    const auto headersOk = addHeader (easy, "User-Agent: " + userAgent())
                           && (! post || addHeader (easy, "Content-Type: application/json"));
    if (! headersOk)
        return false;

    bool ok = curl_easy_setopt (h, CURLOPT_URL, address.c_str()) == CURLE_OK;
    // Limits both the first address and every redirect target to http and https.
    ok = ok && curl_easy_setopt (h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_MAXREDIRS, 5L) == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    // jmax turns a zero or negative setting into 1 ms, so a 0 never reaches curl, where it has its
    // own meaning.
    ok = ok && curl_easy_setopt (h, CURLOPT_CONNECTTIMEOUT_MS, (long) juce::jmax (1, limits.connectMs)) == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_TIMEOUT_MS, (long) juce::jmax (1, limits.totalMs)) == CURLE_OK;
    // Lets curl refuse a reply whose announced size is over the cap. Replies with no announced
    // size are stopped by writeBody instead.
    ok = ok && curl_easy_setopt (h, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) limits.maxBodyBytes) == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_HTTPHEADER, easy.headers) == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_WRITEFUNCTION, writeBody) == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt (h, CURLOPT_ACCEPT_ENCODING, nullptr) == CURLE_OK; // no decompression bombs
    if (post)
    {
        // The size is set before the data, so curl copies exactly postData.size() bytes.
        ok = ok && curl_easy_setopt (h, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t) postData.size()) == CURLE_OK;
        ok = ok && curl_easy_setopt (h, CURLOPT_COPYPOSTFIELDS, postData.c_str()) == CURLE_OK;
    }
    return ok;
}

// Drives the transfer in short polls so that a stop request or the deadline ends it promptly,
// whatever curl's own timers make of a stalled server.
CURLcode perform (MultiHandle& multi, CURL* easy, int totalMs)
{
    if (curl_multi_add_handle (multi.handle, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;
    multi.attached = easy;

    // One deadline for the whole transfer, checked on each round, on top of curl's own timeout.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + totalMs;
    for (;;)
    {
        int running = 0;
        if (curl_multi_perform (multi.handle, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;

        int queued = 0;
        // Drains every queued message; only the DONE message of this easy handle ends the loop
        // with curl's result.
        while (auto* message = curl_multi_info_read (multi.handle, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                return message->data.result;

        // Nothing left running but no DONE message seen counts as a failure.
        if (running == 0)
            return CURLE_FAILED_INIT;
        // Exit is checked before the deadline, so a stop request returns at once even when the
        // deadline has also passed.
        if (juce::Thread::currentThreadShouldExit())
            return CURLE_ABORTED_BY_CALLBACK;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return CURLE_OPERATION_TIMEDOUT;

        if (curl_multi_poll (multi.handle, nullptr, 0, pollIntervalMs, nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
    }
}
} // namespace

juce::String userAgent()
{
    // Gives productName/productVersion followed by the operating system name in parentheses.
    return juce::String (productName) + "/" + productVersion + " (" + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String httpRequest (const juce::URL& url, const juce::String& body, int timeoutMs)
{
    RequestLimits limits;
    // Only the connect timeout comes from the caller; totalMs stays 10000 and the body cap 64 KiB.
    limits.connectMs = timeoutMs;
    return httpRequest (url, body, limits);
}

juce::String httpRequest (const juce::URL& url, const juce::String& body, const RequestLimits& limits)
{
    const auto address = url.toString (true);
    // The scheme check ignores case; any other scheme returns empty before curl is touched.
    if (! (address.startsWithIgnoreCase ("https://") || address.startsWithIgnoreCase ("http://")) || ! initialiseCurl())
        return {};

    EasyHandle easy;
    // Declared after easy, so it is destroyed first and detaches the easy handle while that handle
    // still exists.
    MultiHandle multi;
    if (easy.handle == nullptr || multi.handle == nullptr)
        return {};

    Transfer transfer;
    transfer.cap = limits.maxBodyBytes;
    const std::string postData = body.toStdString();
    // A non-empty body makes the request a JSON POST; an empty body makes it a GET.
    if (! configure (easy, address.toStdString(), postData, body.isNotEmpty(), limits, transfer))
        return {};

    const auto result = perform (multi, easy.handle, juce::jmax (1, limits.totalMs));
    long status = 0;
    // Read whatever the result; status stays 0 if no response arrived. Only 200 counts, so a 204
    // or a redirect left unfollowed is a failure too.
    curl_easy_getinfo (easy.handle, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK || status != 200 || transfer.overCap)
        return {};

    if (! isStrictUtf8 (transfer.body.data(), transfer.body.size()))
        return {};
    return juce::String::fromUTF8 (transfer.body.data(), (int) transfer.body.size());
}

// Example: C0 80 decodes to 0, below the 0x80 minimum, so it is overlong; ED A0 80 decodes to
// 0xD800, a surrogate; F4 90 80 80 decodes to 0x110000, past the limit. All three return false.
bool isStrictUtf8 (const char* data, size_t size)
{
    const auto* p = reinterpret_cast<const unsigned char*> (data);
    const auto* end = p + size;
    while (p < end)
    {
        const auto c = *p;
        if (c == 0)
            return false;
        if (c < 0x80)
        {
            ++p;
            continue;
        }

        int extra = 0;
        uint32_t code = 0, minimum = 0;
        // The lead byte's high bits give the count of continuation bytes. Bytes 80-BF and F8-FF
        // match no pattern and are refused as leads.
        if ((c & 0xe0) == 0xc0) { extra = 1; code = c & 0x1fu; minimum = 0x80; }
        else if ((c & 0xf0) == 0xe0) { extra = 2; code = c & 0x0fu; minimum = 0x800; }
        else if ((c & 0xf8) == 0xf0) { extra = 3; code = c & 0x07u; minimum = 0x10000; }
        else return false;

        // Refuses a sequence cut off by the end: with extra = 2, at least three bytes must remain
        // from p.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3fu);
        }
        if (code < minimum || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}
} // namespace tavrin::online
