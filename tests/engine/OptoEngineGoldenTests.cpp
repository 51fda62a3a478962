// The whole engine's output, bit for bit, over a spread of configurations, against hashes recorded
// from a reviewed build. Optimising the audio path must leave every one of them unchanged; a
// deliberate change of the sound records new hashes (the failure message prints them).

#include "EngineTestSignals.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>

using namespace enginetest;

namespace
{
struct Fnv
{
    // runCase makes a fresh Fnv for each case, so every case's hash starts from this value.
    uint64_t h = 0xcbf29ce484222325ull;

    void add (uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
        {
            h ^= (v >> (8 * b)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    }
    // Hashes the float's bit pattern rather than its value, so -0.0 and 0.0, or two NaNs with
    // different payloads, feed different bytes.
    void add (float x)
    {
        uint32_t v;
        std::memcpy (&v, &x, sizeof v);
        add (v);
    }
    // The double goes in as its low 32 bits and then its high 32 bits; swapping the two calls
    // would change every recorded hash.
    void add (double x)
    {
        uint64_t v;
        std::memcpy (&v, &x, sizeof v);
        add ((uint32_t) v);
        add ((uint32_t) (v >> 32));
    }
};

// Programme-like input that drives the cell into and out of reduction: a bass tone and a voice,
// noise bursts with fast decays, a slow swell, 20 ms of digital silence and, where asked, one
// NaN and one infinite sample.
Stereo makeProgramme (size_t length, double sampleRate, bool damaged)
{
    Stereo s (length);
    // Fixed seed, so every run of a case sees the same noise.
    Noise noise (0x2545F491u);
    double burst = 0.0;
    // At 44.1 kHz the silent stretch runs from sample 6615 up to, but not including, sample 7497.
    const auto silenceFrom = (size_t) (0.15 * sampleRate), silenceTo = silenceFrom + (size_t) (0.02 * sampleRate);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = (double) i / sampleRate;
        // Every 0.09 s the burst envelope jumps back to 1 and then decays by 0.9995 per sample; at
        // 44.1 kHz that is a new burst every 3969 samples.
        if (i % (size_t) (0.09 * sampleRate) == 0)
            burst = 1.0;
        burst *= 0.9995;
        // Slow 3.1 Hz swell that moves the tone's level between 0.1 and 1.0.
        const double swell = 0.55 + 0.45 * std::sin (2.0 * M_PI * 3.1 * t);
        const double tone = 0.3 * std::sin (2.0 * M_PI * 70.0 * t) + 0.15 * std::sin (2.0 * M_PI * 880.0 * t + 1.0);
        // Two noise draws per sample whatever the block layout, so the noise lines up sample by
        // sample in every case.
        const float n0 = noise.next (1.0f), n1 = noise.next (1.0f);
        s.left[i] = (float) (swell * tone + 0.5 * burst * n0);
        // The right channel takes 0.8 of the tone and a 0.6/0.4 blend of the two noise draws, so
        // the sides are correlated but unequal, which gives the link and mid/side settings
        // something to act on.
        s.right[i] = (float) (swell * 0.8 * tone + 0.5 * burst * (0.6f * n0 + 0.4f * n1));
        if (i >= silenceFrom && i < silenceTo)
            s.left[i] = s.right[i] = 0.0f;
    }
    // The length check keeps indices 700 and 900 inside the buffers; the NaN lands in the left
    // channel and the infinity in the right.
    if (damaged && length > 1000)
    {
        s.left[700] = std::numeric_limits<float>::quiet_NaN();
        s.right[900] = std::numeric_limits<float>::infinity();
    }
    return s;
}

// One row of the golden table, holding a settings record plus how the host drives the engine; by
// default it is a stereo run at the test rate in 512-sample blocks with no change, key, damage or
// automation.
struct GoldenCase
{
    GoldenCase (std::string caseName, const EngineSettings& record) : name (std::move (caseName)), settings (record) {}

    std::string name;
    EngineSettings settings;
    int channels = 2;
    double rate = enginetest::rate;
    int maxBlock = 512;
    std::vector<int> blocks { 512 }; // host block sizes, cycled
    // From `changeAt` samples on, `changed` is the record handed to update.
    size_t changeAt = SIZE_MAX;
    // Used only once changeAt is reached; with changeAt left at SIZE_MAX it is never handed to the
    // engine.
    EngineSettings changed;
    bool sidechain = false;
    bool damaged = false;
    bool automate = false; // random settings every block
};

// Builds a random record for the automation cases with os held fixed, so oversampling never
// switches. The draws come from r in a fixed order, so reordering or adding a draw changes every
// later value and every recorded automation hash.
EngineSettings randomSettings (Noise& r, int os)
{
    auto s = makeEngineSettings ((int) r.nextInt (10), (float) r.nextInt (101), 40.0f + (float) r.nextInt (61),
                                 (float) r.nextInt (13) - 6.0f, (float) r.nextInt (7) - 3.0f,
                                 (float) r.nextInt (7) - 3.0f, (int) r.nextInt (4), os, r.nextInt (2) == 1,
                                 12.0f + (float) r.nextInt (13), 1 + (int) r.nextInt (50), (int) r.nextInt (3),
                                 r.nextInt (8) == 0);
    s.inTrim = (float) r.nextInt (13) - 6.0f;
    s.drive = (float) r.nextInt (11);
    s.delta = r.nextInt (6) == 0;
    s.dry = -48.0f + (float) r.nextInt (55);
    s.stereoMode = (int32_t) r.nextInt (4);
    s.linkAmt = (float) r.nextInt (5) / 4.0f;
    s.scListen = r.nextInt (10) == 0;
    s.scBand = (int32_t) r.nextInt (3);
    s.arMode = (int32_t) r.nextInt (3);
    return s;
}

// Renders 0.3 s of programme through a fresh engine using the case's block pattern. It hashes the
// meters after every block and then every output sample of each used channel.
uint64_t runCase (const GoldenCase& c)
{
    const size_t length = (size_t) (0.3 * c.rate);
    auto signal = makeProgramme (length, c.rate, c.damaged);
    // The key is always the undamaged programme, so in the damaged case the NaN and infinity never
    // reach the key input.
    const auto key = makeProgramme (length, c.rate, false);
    // Seeded per oversampling choice, so each automation case gets its own sequence; it is drawn
    // from only when c.automate is set.
    Noise random (77u + (uint32_t) c.settings.os);

    OptoEngine engine;
    engine.prepare (c.rate, c.maxBlock, c.channels, c.settings);
    Fnv hash;
    size_t pos = 0;
    for (size_t b = 0; pos < length; ++b)
    {
        // Block sizes cycle through c.blocks and the last block is cut to what remains. For
        // example, {256, 97} gives 256, 97, 256 and so on, ending with a short block. Sizes above
        // maxBlock are passed on unchanged, which the odd-blocks case relies on.
        const auto len = (int32_t) std::min ((size_t) c.blocks[b % c.blocks.size()], length - pos);
        // update is called before every block, even when the record has not changed.
        if (c.automate)
            engine.update (randomSettings (random, c.settings.os));
        else
            engine.update (pos >= c.changeAt ? c.changed : c.settings);
        // Processing is in place: the engine overwrites these buffers, and they are hashed after
        // the loop.
        float* ptrs[2] = { signal.left.data() + pos, signal.right.data() + pos };
        // The key is the programme a quarter second later, mono-summed into one channel.
        const float* keyPtrs[2] = { key.right.data() + (length - pos - (size_t) len), key.left.data() + pos };
        // Without a sidechain the engine gets a null key and zero key channels.
        engine.process (ptrs, c.channels, len, c.sidechain ? keyPtrs : nullptr, c.sidechain ? 2 : 0);
        // The meters join the hash after each block, so a change that only moves a meter reading
        // still fails the test.
        hash.add (engine.inputRms);
        hash.add (engine.outputRms);
        hash.add (engine.gainReductionDb);
        hash.add (engine.detectorRms);
        hash.add (engine.getAutoGainDb());
        pos += (size_t) len;
    }
    // For a mono case only channel 0 is hashed; channel 1 keeps the generated programme and is
    // ignored.
    for (int ch = 0; ch < c.channels; ++ch)
        for (float x : signal[ch])
            hash.add (x);
    return hash.h;
}

// The order and names here must match the recorded table entry by entry, so a new case goes into
// both lists at the same position.
std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    // Returns a reference into the vector, and callers set fields on it at once; the next
    // emplace_back may reallocate and leave an older reference dangling.
    auto add = [&cases] (std::string name, const EngineSettings& s) -> GoldenCase& {
        cases.emplace_back (std::move (name), s);
        return cases.back();
    };
    // Shorthand that fixes the three arguments after mix at 0, the argument before tolerance at 1
    // and the last flag at false.
    auto record = [] (int mode, float amount, float mix, int character, int os, bool autoGain = false,
                      float headroom = 18.0f, int tolerance = 1) {
        return makeEngineSettings (mode, amount, mix, 0.0f, 0.0f, 0.0f, character, os, autoGain, headroom, 1, tolerance,
                                   false);
    };
    // The base case is mode 0, amount 50, mix 100 and character 0, at the given oversampling.
    auto base = [&record] (int os) { return record (0, 50.0f, 100.0f, 0, os); };

    // Every oversampling choice, the product's defaults otherwise.
    for (int os = 0; os < 5; ++os)
        add ("os " + std::to_string (os), base (os));

    // Modes, characters, amounts, headroom and tone.
    for (int mode = 0; mode < 10; ++mode)
        add ("mode " + std::to_string (mode), record (mode, 30.0f + 7.0f * (float) mode, 100.0f, mode % 4, mode % 4));
    // Tolerance 0 and a 12 dB headroom, against the default of 18.
    add ("Classic full, headroom 12", record (0, 100.0f, 100.0f, 0, 1, false, 12.0f, 0));
    add ("Air at amount 0", record (3, 0.0f, 100.0f, 3, 2, false, 24.0f, 0));
    add ("tone", makeEngineSettings (6, 60.0f, 100.0f, 2.0f, 2.5f, -3.0f, 2, 1, false, 18.0f, 1, 1, false));

    // Mix below 100 % (the dry oversampler runs), dry level, delta.
    for (int os = 0; os < 4; ++os)
    {
        auto s = makeEngineSettings (2, 70.0f, 70.0f, 0.0f, 1.0f, -1.0f, 1, os, false, 18.0f, 1, 1, false);
        s.dry = -6.0f;
        add ("mix 70 % os " + std::to_string (os), s);
    }
    {
        auto s = base (1);
        s.delta = true;
        add ("delta", s);
    }

    // Auto gain, tolerance of a vintage unit, drive, in and out trims.
    add ("auto gain", makeEngineSettings (4, 80.0f, 100.0f, -3.0f, 0.0f, 0.0f, 1, 1, true, 18.0f, 1, 0, false));
    {
        auto s = makeEngineSettings (5, 65.0f, 100.0f, 1.0f, 0.0f, 0.0f, 2, 3, false, 18.0f, 4321, 2, false);
        s.drive = 7.0f;
        s.inTrim = 4.0f;
        add ("vintage unit, drive, 8x", s);
    }

    // Detector variants: attack/release modes, stepped timing, stereo modes and link, sidechain
    // equaliser bands, listen, an external key.
    for (int ar = 0; ar < 3; ++ar)
    {
        auto s = base (1);
        s.arMode = ar;
        s.arStep = ar == 1;
        s.attack = 3.0f + 20.0f * (float) ar;
        s.release = 0.1f + 0.7f * (float) ar;
        add ("ar mode " + std::to_string (ar), s);
    }
    for (int mode = 0; mode < 4; ++mode)
    {
        auto s = base (1);
        s.stereoMode = mode;
        s.linkAmt = 0.25f * (float) (mode + 1);
        s.scBand = mode % 3;
        s.scTilt = mode == 2 ? 2.0f : 0.0f;
        add ("stereo mode " + std::to_string (mode), s);
    }
    {
        auto s = base (1);
        s.scListen = true;
        add ("listen", s);
    }
    {
        auto s = base (1);
        s.extSc = true;
        // Sets the case's sidechain flag as well as extSc, so runCase actually passes the key
        // buffers.
        add ("external key", s).sidechain = true;
    }

    // Changes while running: character, amount, oversampling, bypass.
    auto change = [&add] (std::string name, const EngineSettings& from, size_t at, const EngineSettings& to) {
        auto& c = add (std::move (name), from);
        c.changeAt = at;
        c.changed = to;
    };
    // At sample 4000 only the character changes, from 0 to 2.
    change ("character change", base (1), 4000, record (0, 50.0f, 100.0f, 2, 1));
    change ("amount and mix change", base (2), 6000, record (0, 90.0f, 60.0f, 0, 2));
    // Oversampling goes from os 1 to os 3 at sample 3000, so the switch fade happens mid-run.
    change ("os change", base (1), 3000, base (3));
    {
        auto bypassed = base (0);
        bypassed.bypass = true;
        // Bypass turns on at sample 5000 and stays on to the end.
        change ("bypass", base (0), 5000, bypassed);
    }

    // Mono, odd host blocks, blocks longer than the prepared size, other rates, damaged input.
    {
        auto& c = add ("mono 2x", base (1));
        c.channels = 1;
        // Blocks of 100, 333 and 1 samples, cycled, including single-sample blocks.
        c.blocks = { 100, 333, 1 };
    }
    {
        auto s = makeEngineSettings (1, 60.0f, 80.0f, 0.0f, 0.0f, 0.0f, 3, 3, true, 18.0f, 7, 2, false);
        add ("mono 8x mix", s).channels = 1;
    }
    {
        auto& c = add ("odd blocks 4x", base (2));
        c.maxBlock = 300;
        // maxBlock is 300, yet blocks of 513 and 1000 samples are handed in, longer than the
        // prepared size.
        c.blocks = { 1, 7, 513, 64, 299, 1000 };
    }
    {
        auto& c = add ("44.1 kHz 1x", base (0));
        c.rate = 44100.0;
        // 441-sample blocks, 10 ms at 44.1 kHz.
        c.blocks = { 441 };
    }
    add ("96 kHz 2x", base (1)).rate = 96000.0;
    add ("damaged input", base (1)).damaged = true;

    // Random settings every block at each oversampling choice.
    for (int os = 0; os < 4; ++os)
    {
        auto& c = add ("automation os " + std::to_string (os), base (os));
        c.automate = true;
        // Two unequal block sizes, so settings changes fall at shifting sample positions.
        c.blocks = { 256, 97 };
    }
    return cases;
}

// Recorded in the order of goldenCases.
const struct
{
    const char* name;
    uint64_t hash;
} recorded[] = {
    { "os 0", 0x7b764c2fda2927ceull },
    { "os 1", 0x412e62ebe94aa1daull },
    { "os 2", 0xb5c095dfaa72dffcull },
    { "os 3", 0xc852ecb2d4e98cc9ull },
    { "os 4", 0x5a75104e3dd9fae1ull },
    { "mode 0", 0x89f62060d0c394f1ull },
    { "mode 1", 0x64340120ab54ef6full },
    { "mode 2", 0xf7abf8722f77b180ull },
    { "mode 3", 0x0ca800741e92a6a1ull },
    { "mode 4", 0x29b64ec32526d91aull },
    { "mode 5", 0xd06f441754202574ull },
    { "mode 6", 0x729169e3d2a9774bull },
    { "mode 7", 0xbc3f50f19a55a76aull },
    { "mode 8", 0xcdd50b956b3703c4ull },
    { "mode 9", 0xe296dd2d2a6d9aebull },
    { "Classic full, headroom 12", 0x284aad8fd17a08f3ull },
    { "Air at amount 0", 0x386334632f4d4dc6ull },
    { "tone", 0xf328667e075e5b94ull },
    { "mix 70 % os 0", 0x0cad469f9c5a917dull },
    { "mix 70 % os 1", 0xdefef7d4dc31da85ull },
    { "mix 70 % os 2", 0xc26ab3dca427f98dull },
    { "mix 70 % os 3", 0x6e95aaf0fec911b5ull },
    { "delta", 0x979fd92d5c52ecfdull },
    { "auto gain", 0x81c4a6fe3d5eed9full },
    { "vintage unit, drive, 8x", 0x702169861d4d37feull },
    { "ar mode 0", 0xcbf04895145da84eull },
    { "ar mode 1", 0x2f75f13f7b2ca37eull },
    { "ar mode 2", 0xc0980dd991e385ecull },
    { "stereo mode 0", 0x651eb4ae9540aba1ull },
    { "stereo mode 1", 0x1823df5b892018acull },
    { "stereo mode 2", 0x4630b7c1c8e3cc57ull },
    { "stereo mode 3", 0xd5d1a8221bfe7f49ull },
    { "listen", 0x7d4a323700c6ecd3ull },
    { "external key", 0xbb383346ef35c44dull },
    { "character change", 0x500eeab8cae08591ull },
    { "amount and mix change", 0x66fd35f774cdeba9ull },
    { "os change", 0x5d04dbba52cb0dafull },
    { "bypass", 0xe340c3e9ef4da167ull },
    { "mono 2x", 0x593623ca5e423302ull },
    { "mono 8x mix", 0x7b6a22767598f880ull },
    { "odd blocks 4x", 0x76af4daa803e110dull },
    { "44.1 kHz 1x", 0xa5b91aacafa9af5cull },
    { "96 kHz 2x", 0x9b0a926bcc991808ull },
    { "damaged input", 0x62210a5123b16f12ull },
    { "automation os 0", 0xcc9cb26af4d4f282ull },
    { "automation os 1", 0x3c741d9be03b9227ull },
    { "automation os 2", 0x5f922bc5e3e15a81ull },
    { "automation os 3", 0x4f1ab4618fee9caeull },
};

// Runs every case and compares it with its recorded hash. It collects this build's hashes into a
// table that is printed only on failure, laid out to paste into recorded.
TEST (OptoEngineGolden, OutputIsBitIdenticalToTheRecordedHashes)
{
    std::string table;
    const auto cases = goldenCases();
    // ASSERT stops the test here, because the loop indexes recorded by case number.
    ASSERT_EQ (cases.size(), std::size (recorded));
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& c = cases[k];
        // Catches a case added to or moved in goldenCases without its hash being moved too.
        ASSERT_EQ (c.name, recorded[k].name);
        const uint64_t h = runCase (c);
        // EXPECT rather than ASSERT, so every case still runs and the printed table is complete.
        EXPECT_EQ (h, recorded[k].hash) << c.name;
        char line[160];
        // The name is padded to 28 columns and the hash printed as 16 hex digits.
        std::snprintf (line, sizeof line, "%-28s 0x%016" PRIx64 "\n", c.name.c_str(), h);
        table += line;
    }
    if (HasFailure())
        std::printf ("Hashes of this build:\n%s", table.c_str());
}
} // namespace
