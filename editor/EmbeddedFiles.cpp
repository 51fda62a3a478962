/*
 * Wraps three generated resource indexes as Table values, each built once on its first call, and
 * finds an embedded file by the file name it was built from. The search walks each identifier's
 * recorded file name in order. A match returns a File holding the table's byte pointer and size.
 */
#include "editor/EmbeddedFiles.h"

#include <FontData.h>
#include <LogoData.h>
#include <PanelData.h>

namespace tavrin::embedded
{
const Table& fonts()
{
    static const Table table { FontData::namedResourceList, FontData::originalFilenames, FontData::namedResourceListSize,
                               FontData::getNamedResource, FontData::getNamedResourceOriginalFilename };
    return table;
}

const Table& logos()
{
    static const Table table { LogoData::namedResourceList, LogoData::originalFilenames, LogoData::namedResourceListSize,
                               LogoData::getNamedResource, LogoData::getNamedResourceOriginalFilename };
    return table;
}

const Table& panel()
{
    static const Table table { PanelData::namedResourceList, PanelData::originalFilenames, PanelData::namedResourceListSize,
                               PanelData::getNamedResource, PanelData::getNamedResourceOriginalFilename };
    return table;
}

File find (const Table& table, const juce::String& fileName)
{
    if (fileName.isEmpty())
        return {};

    // The scan is linear over every entry and stops at the first match, so of two entries with the
    // same file name only the earlier is ever returned.
    for (int i = 0; i < table.size; ++i)
    {
        const auto* identifier = table.identifiers[i];
        const auto* name = table.fileNameOf (identifier);

        if (name != nullptr && fileName == juce::String::fromUTF8 (name))
        {
            File file;
            file.data = table.bytesOf (identifier, file.size);
            // Null bytes zero the size, so exists() false always comes with size 0.
            if (file.data == nullptr)
                file.size = 0;
            return file;
        }
    }

    return {};
}
} // namespace tavrin::embedded
