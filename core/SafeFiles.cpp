/*
 * Linux file helpers that avoid losing data part-way: text replacement through a temporary file,
 * child paths that cannot leave their folder, moves that refuse to overwrite, and moving a file
 * into the desktop trash. moveToTrash first claims a free trash name by creating its .trashinfo
 * record exclusively, then moves the file under that same name with moveWithoutReplacing.
 * childFile builds every generated path, and escapeTrashPath and writeAll serve the record
 * writing.
 */
#include "core/SafeFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavrin::files
{
namespace
{
// Paths in a .trashinfo record are URL-escaped byte by byte, with "/" kept.
juce::String escapeTrashPath (const juce::String& path)
{
    juce::String escaped;
    const auto utf8 = path.toStdString();
    // Walks the UTF-8 bytes, so one non-ASCII character becomes several %XX groups; for example "a
    // b" becomes "a%20b".
    for (const char ch : utf8)
    {
        // Unsigned, so bytes above 0x7F compare and format as 128 to 255 instead of negative
        // values.
        const auto c = (unsigned char) ch;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            escaped << ch;
        else
            escaped << "%" << juce::String::toHexString ((int) c).paddedLeft ('0', 2).toUpperCase();
    }
    return escaped;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        // A write interrupted by a signal is retried instead of failing the whole record.
        if (written < 0 && errno == EINTR)
            continue;
        // A zero-byte write also counts as failure, so the loop cannot spin forever.
        if (written <= 0)
            return false;
        // A partial write advances past what was written, and the loop sends the rest.
        data += written;
        size -= (size_t) written;
    }
    return true;
}

// Creates the record exclusively, so two deletions can never claim the same trash name.
enum class Claim { made, taken, failed };

Claim createTrashInfo (const juce::File& info, const juce::String& originalPath)
{
    // O_EXCL makes open fail with EEXIST when the record already exists; the caller reads that as
    // a taken name and tries the next one.
    const int fd = ::open (info.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? Claim::taken : Claim::failed;

    const auto text = juce::String ("[Trash Info]\nPath=") + escapeTrashPath (originalPath) + "\nDeletionDate="
                      + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    const auto utf8 = text.toStdString();
    const bool ok = writeAll (fd, utf8.data(), utf8.size());
    // The close result is checked as well, since a write error can show up only at close; a failed
    // record is removed so its name is not left claimed.
    if (::close (fd) != 0 || ! ok)
    {
        info.deleteFile();
        return Claim::failed;
    }
    return Claim::made;
}
} // namespace

bool replaceWithText (const juce::File& target, const juce::String& text)
{
    if (target == juce::File() || target.isDirectory())
        return false;

    // A TemporaryFile deletes its file when it goes out of scope, so every early return below
    // leaves nothing behind.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);
    const auto size = text.getNumBytesAsUTF8();
    {
        // The stream sits in its own scope so it is closed before the size check and before the
        // move.
        juce::FileOutputStream out (temp.getFile(), 16384);
        if (! out.openedOk())
            return false;

        const bool written = out.write (text.toRawUTF8(), size);
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }

    // JUCE's stream ignores a short write while flushing its buffer; the size tells.
    if (temp.getFile().getSize() != (juce::int64) size)
        return false;

    return temp.overwriteTargetFileWithTemporary();
}

juce::File childFile (const juce::File& folder, const juce::String& fileName)
{
    if (folder == juce::File() || fileName.isEmpty() || fileName == "." || fileName == ".."
        || fileName.containsAnyOf ("/\\"))
        return {};

    // The parent check rejects any name that, once joined, does not sit directly in the folder.
    const juce::File child (juce::File::addTrailingSeparator (folder.getFullPathName()) + fileName);
    return child.getParentDirectory() == folder ? child : juce::File();
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    struct stat sa {}, sb {};
    // False whenever either path cannot be stat'd, for example because it does not exist.
    return ::stat (a.getFullPathName().toRawUTF8(), &sa) == 0 && ::stat (b.getFullPathName().toRawUTF8(), &sb) == 0
           && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool moveWithoutReplacing (const juce::File& from, const juce::File& to)
{
    const auto source = from.getFullPathName();
    const auto dest = to.getFullPathName();
    // RENAME_NOREPLACE makes the kernel refuse an existing destination with EEXIST in the same
    // step as the rename.
    if (::renameat2 (AT_FDCWD, source.toRawUTF8(), AT_FDCWD, dest.toRawUTF8(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;

    // File systems without the no-replace rename: a hard link refuses an existing target too.
    if (::link (source.toRawUTF8(), dest.toRawUTF8()) == 0)
    {
        // If the source cannot be unlinked, the new link is removed again so the file exists only
        // at its old path.
        if (::unlink (source.toRawUTF8()) == 0)
            return true;
        ::unlink (dest.toRawUTF8());
        return false;
    }
    // Only these errors (another device, not permitted, unsupported) go on to the copy; any other
    // error fails.
    if (errno != EXDEV && errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP)
        return false;

    // Another device: copy, then remove the original.
    if (to.exists() || ! from.copyFileTo (to))
        return false;
    // If the original cannot be deleted, the copy is removed so the file is not left in two
    // places.
    if (from.deleteFile())
        return true;
    to.deleteFile();
    return false;
}

juce::File userDataFolder()
{
    const char* dataHome = std::getenv ("XDG_DATA_HOME");
    // Only an absolute value is used; an unset or relative one falls back to the home folder.
    if (dataHome != nullptr && juce::File::isAbsolutePath (dataHome))
        return juce::File (dataHome);
    return juce::File ("~").getChildFile (".local/share");
}

juce::File trashFolder() { return userDataFolder().getChildFile ("Trash"); }

bool moveToTrash (const juce::File& file)
{
    if (! file.existsAsFile())
        return false;

    const auto trash = trashFolder();
    const auto filesFolder = trash.getChildFile ("files");
    const auto infoFolder = trash.getChildFile ("info");
    if (! filesFolder.createDirectory() || ! infoFolder.createDirectory())
        return false;

    const auto stem = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();
    // Names tried in order: the file's own name, then "stem 2.ext", "stem 3.ext" and so on up to
    // 1000; for example "Warm.mirra46", then "Warm 2.mirra46".
    for (int attempt = 1; attempt <= 1000; ++attempt)
    {
        const auto name = attempt == 1 ? file.getFileName() : stem + " " + juce::String (attempt) + extension;
        const auto info = childFile (infoFolder, name + ".trashinfo");
        const auto claim = createTrashInfo (info, file.getFullPathName());
        if (claim == Claim::failed)
            return false;
        if (claim == Claim::taken)
            continue;

        if (moveWithoutReplacing (file, childFile (filesFolder, name)))
            return true;

        // The claim is dropped; when no file of that name is in the files folder, the move failed
        // for another reason, so no further name is tried.
        info.deleteFile();
        if (! childFile (filesFolder, name).exists())
            return false;
    }
    return false;
}
} // namespace tavrin::files
