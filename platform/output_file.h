// Output files that appear under their final name only when whole: the data
// goes to a temporary file beside it (".NAME.XXXXXX" in the same folder, so
// that the rename never crosses file systems), which is synced to the disk and
// renamed over the final name once complete. A failure removes it, and so does
// a crash of the program (SIGSEGV, SIGBUS, SIGABRT: the temporary files then
// open are removed before the signal takes its course), and an end forced by a
// second termination signal (platform/termination.h); only SIGKILL or a
// power cut can leave one behind.
// Paths that are not plain files are written as the shell's `>` would:
//  - a symbolic link (a chain of them, or one to a name that does not exist
//    yet) is followed: its last target gets the new file, all-or-nothing as
//    above, and the link stays a link;
//  - a device, a FIFO or a socket is written directly (`direct`): opened for
//    writing as it is, never replaced, removed or renamed, so
//    `--still 20 /dev/null` works for any user. What was written to it before
//    a failure cannot be taken back. A FIFO with no reader is waited for
//    (a SIGINT, SIGTERM or SIGHUP ends the wait: platform/termination.h).
//  - checkOutputPath: a file can be made beside `path` (a temporary one is
//    made and removed again), or the device or FIFO it names is writable, and
//    `path` is no folder, so that an unwritable output is found before any
//    work goes into it; false with a one-line reason.
//  - beginOutput: makes the temporary file (or opens the device); `fd` is open
//    on it for writing.
//  - commitOutput: syncs and closes it (its `fd`, or the file opened again by
//    name when the fd was closed, as after another program wrote it), renames
//    it to the final name and syncs the folder; false with a one-line reason,
//    the temporary file then removed. A direct output is only closed.
//  - discardOutput: closes and removes the temporary file; harmless when none
//    is open or it was committed. An OutputFile going out of scope does it.
// Reasons read "cannot write 'PATH': REASON" with the path as given.
#pragma once
#include <string>

struct OutputFile {
    std::string path;        // the final name, as given
    std::string target;      // where it is written: `path` with its symbolic links followed
    std::string temporary;   // "" when none is open
    int fd = -1;
    bool direct = false;     // a device or FIFO, written in place

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();   // discards what was not committed
};

// Where `path` is written (its links followed), and whether that is a device
// or FIFO written in place.
std::string outputTarget(const std::string& path);
bool isDirectOutput(const std::string& path);
bool checkOutputPath(const std::string& path, std::string& error);
bool beginOutput(OutputFile& file, const std::string& path, std::string& error);
bool commitOutput(OutputFile& file, std::string& error);
void discardOutput(OutputFile& file);
