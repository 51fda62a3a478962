#pragma once

#include <juce_core/juce_core.h>

// File operations that never lose the user's data half-way.
namespace tavrin::files
{
// Writes the text (UTF-8, no byte-order mark) to a hidden temporary file beside the target
// and moves it over the target only when every byte reached the disk. The parent folder
// must exist. A failed or short write leaves the previous target untouched.
bool replaceWithText (const juce::File& target, const juce::String& text);

// Moves a file to a path that must not exist yet; an existing file there is never replaced,
// also when the two paths differ in letter case only.
bool moveWithoutReplacing (const juce::File& from, const juce::File& to);

// The file of exactly that name directly in the folder; an invalid File when the name is empty,
// "." or "..", or holds a separator. Unlike File::getChildFile, a name beginning with "~" stays
// a plain name (getChildFile takes it for a home folder and leaves the folder).
juce::File childFile (const juce::File& folder, const juce::String& fileName);

// True when both name the same file on disk (the same inode), whatever the spelling.
bool isSameFile (const juce::File& a, const juce::File& b);

// The user's data folder: $XDG_DATA_HOME, else ~/.local/share.
juce::File userDataFolder();

// The desktop's trash folder ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash).
juce::File trashFolder();

// Moves the file into the trash with its .trashinfo record, so that a file manager can put
// it back. False when that cannot be done; the file is then where it was (never deleted).
bool moveToTrash (const juce::File& file);
} // namespace tavrin::files
