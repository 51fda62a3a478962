#pragma once

#include <juce_core/juce_core.h>

// The three resource tables compiled into the plug-in (fonts, logos, panel art and layout),
// found by their file names. Consumers never use a table's identifiers directly.
namespace tavrin::embedded
{
// One table's generated index: identifiers and file names in the same order, and the
// table's own lookup by identifier.
struct Table
{
    const char* const* identifiers;
    const char* const* fileNames;
    int size;
    const char* (*bytesOf) (const char* identifier, int& size);
    const char* (*fileNameOf) (const char* identifier);
};

const Table& fonts();
const Table& logos();
const Table& panel();

// The bytes of one embedded file, valid for the life of the module.
struct File
{
    const char* data = nullptr;
    int size = 0;

    bool exists() const noexcept { return data != nullptr; }
};

// The first entry whose file name equals fileName exactly (case-sensitive); an empty File
// when the table holds no such file.
File find (const Table& table, const juce::String& fileName);
} // namespace tavrin::embedded
