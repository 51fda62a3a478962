// The state through host streams that move a few bytes at a time.
#include "ClapTestHost.h"

#include <gtest/gtest.h>

namespace mirra::test
{
namespace
{
// Sets six parameters, chosen by name, through one flush.
void setSomeValues (Instance& instance)
{
    instance.setValues ({ { instance.idOf ("Mode"), 4 },
                          { instance.idOf ("Amount"), 73 },
                          { instance.idOf ("Gain"), -3.5 },
                          { instance.idOf ("Oversampling"), 3 },
                          { instance.idOf ("Unit Serial"), 1234 },
                          { instance.idOf ("Tolerance"), 0 } });
}

TEST (ClapState, SaveLoadSaveGivesIdenticalBytes)
{
    TestHost host;
    Instance source (host);
    setSomeValues (source);
    EXPECT_EQ (source.value (source.idOf ("Amount")), 73.0);

    std::vector<uint8_t> first, second, third;
    ASSERT_TRUE (source.save (first));
    ASSERT_FALSE (first.empty());

    Instance copy (host);
    // Cleared after both instances exist, so only rescans caused by the load are counted, and
    // there must be exactly one, for values.
    host.rescans.clear();
    ASSERT_TRUE (copy.load (first));
    EXPECT_EQ (host.rescans, (std::vector<uint32_t> { CLAP_PARAM_RESCAN_VALUES }));
    EXPECT_EQ (copy.allValues(), source.allValues());
    ASSERT_TRUE (copy.save (second));
    EXPECT_EQ (second, first);

    // Loading while active works too, and saving again still gives the same bytes.
    ASSERT_TRUE (source.activate (48000, 64));
    ASSERT_TRUE (source.load (second));
    ASSERT_TRUE (source.save (third));
    EXPECT_EQ (third, first);
}

TEST (ClapState, GarbageIsRefusedAndChangesNothing)
{
    TestHost host;
    Instance instance (host);
    setSomeValues (instance);
    std::vector<uint8_t> good;
    ASSERT_TRUE (instance.save (good));
    const auto values = instance.allValues();

    // Each byte is the top byte of one linear congruential step from seed 5, so the garbage is the
    // same on every run.
    std::vector<uint8_t> random (1000);
    uint32_t seed = 5;
    for (auto& b : random)
        b = (uint8_t) ((seed = seed * 1664525u + 1013904223u) >> 24);

    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        // -1 never fails. Otherwise the stream returns -1 once that many bytes have been read, so
        // 0 fails on the first read.
        int64_t failAfter;
    };
    const Case cases[] = {
        { "empty stream", {}, -1 },
        { "random bytes", random, -1 },
        { "first half of a good state", std::vector<uint8_t> (good.begin(), good.begin() + (long) good.size() / 2), -1 },
        { "a good state whose stream fails part-way", good, (int64_t) good.size() / 2 },
        { "a good state whose stream fails at once", good, 0 },
    };

    // Every case runs on the same instance, so each refused load must leave values, rescans and
    // the saved bytes exactly as they were before.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        host.rescans.clear();
        EXPECT_FALSE (instance.load (c.bytes, c.failAfter));
        EXPECT_EQ (instance.allValues(), values);
        EXPECT_TRUE (host.rescans.empty());
        std::vector<uint8_t> after;
        ASSERT_TRUE (instance.save (after));
        EXPECT_EQ (after, good);
    }
}
} // namespace
} // namespace mirra::test
