// The embedded resource tables, panel art against the layout, and the panel loaders.
#include "editor/EmbeddedFiles.h"
#include "editor/PanelResources.h"

#include <FontData.h>
#include <LogoData.h>
#include <PanelData.h>

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
using tavrin::embedded::Table;

// Polynomial string hash over the bytes read as unsigned chars, with multiplier 31 and wrap-around
// modulo 2^32; for "ab" it gives 31 × 97 + 98 = 3105, and an empty string gives 0.
std::uint32_t identifierHash (const char* identifier)
{
    std::uint32_t h = 0;
    for (auto* p = identifier; *p != 0; ++p)
        h = 31u * h + (std::uint32_t) (unsigned char) *p;
    return h;
}

// Derives the expected identifier: the part before the last dot with every hyphen dropped, then an
// underscore and the extension, so "Barlow-Bold.ttf" becomes "BarlowBold_ttf" and
// "mirra-app-icon.svg" becomes "mirraappicon_svg".
juce::String identifierFor (const juce::String& fileName)
{
    const auto dot = fileName.lastIndexOfChar ('.');
    return fileName.substring (0, dot).removeCharacters ("-") + "_" + fileName.substring (dot + 1);
}

struct NamedTable
{
    const char* name;
    const Table& table;
    std::vector<const char*> files; // in list order
};

std::vector<NamedTable> fixedTables()
{
    return {
        { "FontData", tavrin::embedded::fonts(),
          { "Barlow-Bold.ttf", "Barlow-Regular.ttf", "Barlow-SemiBold.ttf", "BarlowCondensed-Black.ttf",
            "BarlowCondensed-Bold.ttf", "BarlowCondensed-Regular.ttf", "BarlowCondensed-SemiBold.ttf" } },
        { "LogoData", tavrin::embedded::logos(),
          { "mirra-app-icon.svg", "mirra-wordmark-reversed.svg", "tavrin-horizontal-reversed.svg" } },
    };
}
} // namespace

TEST (EmbeddedTables, FontAndLogoTablesHoldTheirFilesInOrderUnderDerivedIdentifiers)
{
    for (const auto& t : fixedTables())
    {
        SCOPED_TRACE (t.name);
        // ASSERT rather than EXPECT, because the loop below indexes the expected list up to the
        // table's size, so a mismatch must end the test before it reads past the shorter list.
        ASSERT_EQ (t.table.size, (int) t.files.size());

        for (int i = 0; i < t.table.size; ++i)
        {
            EXPECT_STREQ (t.table.fileNames[i], t.files[(size_t) i]);
            EXPECT_EQ (juce::String (t.table.identifiers[i]), identifierFor (t.files[(size_t) i]));
        }
    }

    // Checks the generated headers directly, so the first font identifier and the last panel
    // identifier are pinned in the raw lists, not only through the table.
    EXPECT_STREQ (FontData::namedResourceList[0], "BarlowBold_ttf");
    EXPECT_STREQ (PanelData::namedResourceList[PanelData::namedResourceListSize - 1], "ui_layout_json");
}

TEST (EmbeddedTables, EveryFileIsFoundByNameWithTheBytesOfItsIdentifier)
{
    for (const auto* table : { &tavrin::embedded::fonts(), &tavrin::embedded::logos(), &tavrin::embedded::panel() })
    {
        std::set<std::uint32_t> hashes;

        for (int i = 0; i < table->size; ++i)
        {
            SCOPED_TRACE (table->fileNames[i]);
            // find goes by file name while bytesOf goes by identifier, and both must lead to the
            // same entry.
            const auto file = tavrin::embedded::find (*table, table->fileNames[i]);
            int size = -1;
            const auto* bytes = table->bytesOf (table->identifiers[i], size);

            ASSERT_TRUE (file.exists());
            // This compares pointers, not contents, so both lookups must hand out the same
            // embedded bytes.
            EXPECT_EQ (file.data, bytes);
            EXPECT_EQ (file.size, size);
            EXPECT_GT (file.size, 0);
            // set::insert reports false for a value already present, so no two identifiers in one
            // table may share an identifierHash value.
            EXPECT_TRUE (hashes.insert (identifierHash (table->identifiers[i])).second) << "identifiers hash alike";
        }
    }
}

TEST (EmbeddedTables, UnknownNullAndEmptyNamesGiveNothing)
{
    for (const auto* table : { &tavrin::embedded::fonts(), &tavrin::embedded::logos(), &tavrin::embedded::panel() })
    {
        for (const char* identifier : { (const char*) nullptr, "", "nothing_here_png" })
        {
            // Starts from a non-zero size so the next check shows that bytesOf writes 0 on a miss
            // rather than leaving the argument as it was.
            int size = 123;
            EXPECT_EQ (table->bytesOf (identifier, size), nullptr);
            EXPECT_EQ (size, 0);
        }

        // The generated name lookup takes identifiers from the list only (it cannot take null).
        EXPECT_EQ (table->fileNameOf (""), nullptr);
        EXPECT_EQ (table->fileNameOf ("nothing_here_png"), nullptr);

        EXPECT_FALSE (tavrin::embedded::find (*table, "").exists());
        EXPECT_FALSE (tavrin::embedded::find (*table, "nothing-here.png").exists());
    }

    // File names are compared exactly.
    EXPECT_FALSE (tavrin::embedded::find (tavrin::embedded::fonts(), "barlow-bold.ttf").exists());
    // An identifier is not a file name, and find matches entries by file name only.
    EXPECT_FALSE (tavrin::embedded::find (tavrin::embedded::fonts(), "BarlowBold_ttf").exists());
}

// Every panel file at the pixel size the layout's boxes ask for, 2x files at twice that.
TEST (PanelArt, EveryImageMatchesTheLayout)
{
    struct Row
    {
        const char* part;
        int width, height;  // one 1x frame
        int frames;
        int shadowWidth, shadowHeight;  // 0: no shadow image
    };

    // Each row gives one part's 1x box and frame count, and frames stack vertically; "amount" must
    // be 159 wide and 159 × 128 = 20352 tall at 1x, and 318 by 40704 at 2x.
    const Row rows[] = {
        { "amount", 159, 159, 128, 355, 300 }, { "low", 67, 67, 128, 149, 149 },  { "high", 67, 67, 128, 149, 149 },
        { "mix", 62, 62, 128, 138, 138 },      { "gain", 62, 62, 128, 138, 138 }, { "character", 74, 69, 4, 0, 0 },
        { "bypass", 52, 88, 2, 0, 0 },         { "lamp", 30, 30, 2, 0, 0 },       { "mode", 312, 109, 10, 0, 0 },
    };

    const auto& parts = sarvik::ui::panelLayout()["parts"];
    // A layout box is read as [left, top, right, bottom], and its size is right minus left and
    // bottom minus top, each rounded; [10, 20, 169.4, 179] gives 159 by 159.
    auto boxSize = [] (const juce::var& box)
    {
        return juce::Point<int> (juce::roundToInt ((double) box[2] - (double) box[0]),
                                 juce::roundToInt ((double) box[3] - (double) box[1]));
    };

    std::map<juce::String, juce::Image> cache;
    // Starts with the three files no row asks for; each row then adds two strip names, and each of
    // the five shadowed parts adds two more, giving 3 + 18 + 10 = 31.
    std::set<juce::String> expectedFiles { "bg_1x.jpg", "bg_2x.jpg", "ui_layout.json" };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.part);
        const auto& part = parts[row.part];
        EXPECT_EQ (boxSize (part["box"]), juce::Point<int> (row.width, row.height));
        EXPECT_EQ ((int) part["frames"], row.frames);

        for (const int scale : { 1, 2 })
        {
            // The last argument picks the 2x file; the names follow part_1x.png and part_2x.png.
            const auto strip = sarvik::ui::panelImage (cache, row.part, "png", scale == 2);
            expectedFiles.insert (juce::String (row.part) + "_" + juce::String (scale) + "x.png");
            ASSERT_TRUE (strip.isValid()) << "scale " << scale;
            EXPECT_EQ (strip.getWidth(), row.width * scale);
            EXPECT_EQ (strip.getHeight(), row.height * row.frames * scale);

            if (row.shadowWidth > 0)
            {
                EXPECT_EQ (boxSize (part["shadowBox"]), juce::Point<int> (row.shadowWidth, row.shadowHeight));
                const auto shadow = sarvik::ui::panelImage (cache, juce::String (row.part) + "_shadow", "png", scale == 2);
                expectedFiles.insert (juce::String (row.part) + "_shadow_" + juce::String (scale) + "x.png");
                ASSERT_TRUE (shadow.isValid());
                EXPECT_EQ (shadow.getBounds(), juce::Rectangle<int> (row.shadowWidth * scale, row.shadowHeight * scale));
            }
        }
    }

    for (const int scale : { 1, 2 })
    {
        const auto bg = sarvik::ui::panelImage (cache, "bg", "jpg", scale == 2);
        EXPECT_EQ (bg.getBounds(), juce::Rectangle<int> (1000 * scale, 300 * scale));
    }

    // The table holds exactly these 31 files.
    const auto& table = tavrin::embedded::panel();
    std::set<juce::String> embedded;
    for (int i = 0; i < table.size; ++i)
        embedded.insert (table.fileNames[i]);
    // Set equality fails both on an embedded file that no row names and on a named file that the
    // table lacks.
    EXPECT_EQ (embedded, expectedFiles);
}

TEST (PanelImages, ChoosesTheScaleFileAndKeepsEachInTheCache)
{
    std::map<juce::String, juce::Image> cache;
    const auto wide = sarvik::ui::panelImage (cache, "mode", "png", true);
    const auto narrow = sarvik::ui::panelImage (cache, "mode", "png", false);

    ASSERT_TRUE (wide.isValid() && narrow.isValid());
    // "mode" has a 312 by 109 box and 10 frames, so its strip is 312 by 1090 at 1x and twice each
    // side at 2x.
    EXPECT_EQ (wide.getBounds(), juce::Rectangle<int> (624, 2180));
    EXPECT_EQ (narrow.getBounds(), juce::Rectangle<int> (312, 1090));
    ASSERT_EQ (cache.size(), 2u);
    EXPECT_EQ (cache.count ("mode_2x.png"), 1u);
    EXPECT_EQ (cache.count ("mode_1x.png"), 1u);

    // A second panel decodes nothing again: it gets the same pixels.
    std::map<juce::String, juce::Image> otherCache;
    const auto again = sarvik::ui::panelImage (otherCache, "mode", "png", true);
    // Compares raw pixel pointers rather than pixel values, so this passes only when both caches
    // hold images that share one pixel buffer.
    juce::Image::BitmapData a (wide, juce::Image::BitmapData::readOnly), b (again, juce::Image::BitmapData::readOnly);
    EXPECT_EQ (a.data, b.data);
}

TEST (PanelImages, AMissingFileIsCachedAsNullAndNotLookedUpAgain)
{
    std::map<juce::String, juce::Image> cache;

    EXPECT_TRUE (sarvik::ui::panelImage (cache, "nothing", "png", false).isNull());
    // This empty-name miss at 2x is the second entry counted by the size check further down.
    EXPECT_TRUE (sarvik::ui::panelImage (cache, "", "", true).isNull());
    ASSERT_EQ (cache.count ("nothing_1x.png"), 1u);
    // count is checked first because operator[] would otherwise insert a fresh null entry and pass
    // by itself.
    EXPECT_TRUE (cache["nothing_1x.png"].isNull());

    // The cache answers before the table: what it holds under a name is what comes back.
    const juce::Image marker (juce::Image::ARGB, 3, 2, true);
    cache["nothing_1x.png"] = marker;
    // juce::Image compares equal only when both images share the same pixel data, so this proves
    // that the cached image itself comes back.
    EXPECT_EQ (sarvik::ui::panelImage (cache, "nothing", "png", false), marker);
    EXPECT_EQ (cache.size(), 2u);
}

TEST (PanelLayout, IsParsedOnceForEveryCaller)
{
    // Value-initialised to null, so a thread that never stored its result fails the check below.
    const juce::var* seen[4] {};
    std::vector<std::thread> threads;
    for (auto& s : seen)
        threads.emplace_back ([&s] { s = &sarvik::ui::panelLayout(); });
    for (auto& t : threads)
        t.join();

    for (const auto* s : seen)
        EXPECT_EQ (s, &sarvik::ui::panelLayout());

    const auto& layout = sarvik::ui::panelLayout();
    EXPECT_EQ ((double) layout["size"][0], 1000.0);
    // Exact equality, so the parsed number must match this literal to the last bit.
    EXPECT_EQ ((double) layout["vu"]["needle"], 90.67567567567568);
    EXPECT_EQ (layout["parts"]["mode"]["buttons"].size(), 10);
}
