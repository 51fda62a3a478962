// The audio thread's calls through the CLAP layer neither allocate nor free: process with
// parameter and MIDI events, changes going back to the host, and flush while active.
#include "ClapTestHost.h"

#include "clap/ClapPlugin.h"
#include "core/MirraProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

// Every allocation in the process goes through these (JUCE's containers call malloc directly,
// operator new ends there too); glibc's own entry points do the work. Only the watched thread
// counts: JUCE's threads go on allocating meanwhile.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
thread_local bool watching = false;
std::atomic<long> allocations { 0 };

void count()
{
    if (watching)
        allocations.fetch_add (1, std::memory_order_relaxed);
}
} // namespace

extern "C"
{
void* malloc (size_t size)
{
    count();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    count();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    count();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    count();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    count();
    *result = __libc_memalign (alignment, size);
    return *result != nullptr ? 0 : ENOMEM;
}

void free (void* p)
{
    if (p != nullptr)
        count();
    __libc_free (p);
}
}

namespace mirra::test
{
namespace
{
struct Watch
{
    Watch() { watching = true; }
    ~Watch() { watching = false; }
};

TEST (ClapRealtime, ProcessAndFlushWhileActiveDoNotAllocate)
{
    TestHost host;
    Instance instance (host, *static_cast<const clap_plugin_factory_t*> (clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID)));
    auto& processor = tavrin::clap::ClapPlugin::from (instance.plugin).audioProcessor();
    constexpr uint32_t frames = 512;
    ASSERT_TRUE (instance.activate (48000, frames));

    std::vector<float> inL (frames, 0.25f), inR (frames, -0.25f), side (frames, 0.1f), outL (frames), outR (frames);
    InputEvents events;
    events.midi (0, 0xb0, 7, 90);
    events.parameter (64, instance.idOf ("Amount"), 70.0);
    events.midi (100, 0xb3, 10, 20);
    events.parameter (200, instance.idOf ("Gain"), -4.0);
    events.parameter (300, instance.idOf ("Bypass"), 1.0);
    events.midi (300, 0x91, 60, 100);
    events.parameter (511, instance.idOf ("Mix"), 40.0);
    OutputEvents out;
    out.events.reserve (256);

    ProcessCall call (inL.data(), inR.data(), outL.data(), outR.data(), side.data(), side.data(), frames, 0, events, out);
    auto& p = call.process;

    // A gesture made on the main thread waits in the queue for the next block.
    auto* tone = processor.parameters.getParameter ("toneLow");
    tone->beginChangeGesture();
    tone->setValueNotifyingHost (0.75f);
    tone->endChangeGesture();

    // The first call of a thread may set up thread-local storage; the ones after it count.
    instance.plugin->process (instance.plugin, &p);
    out.events.clear();
    tone->beginChangeGesture();
    tone->setValueNotifyingHost (0.25f);
    tone->endChangeGesture();

    allocations = 0;
    clap_process_status status[8] {};
    {
        const Watch watch;
        for (auto& s : status)
        {
            p.steady_time += frames;
            s = instance.plugin->process (instance.plugin, &p);
        }
        instance.params->flush (instance.plugin, events.get(), out.get());
    }
    EXPECT_EQ (allocations.load(), 0);
    for (const auto s : status)
        EXPECT_EQ (s, CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (out.events.size(), 3u) << "the queued gesture went to the host";
}
} // namespace
} // namespace mirra::test
