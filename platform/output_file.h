// Output files that appear under their final name only when whole: the data
// goes to a temporary file beside it (".NAME.XXXXXX" in the same folder, so
// that the rename never crosses file systems), which is synced to the disk and
// renamed over the final name once complete. A failure removes it, and so does
// a crash of the program (SIGSEGV, SIGBUS, SIGABRT: the temporary files then
// open are removed before the signal takes its course), and an end forced by a
// second termination signal (platform/termination.h); only SIGKILL or a
// power cut can leave one behind.
//  - checkOutputPath: a file can be made beside `path` (a temporary one is
//    made and removed again) and `path` is no folder, so that an unwritable
//    output is found before any work goes into it; false with a one-line reason.
//  - beginOutput: makes the temporary file; `fd` is open on it for writing.
//  - commitOutput: syncs and closes it (its `fd`, or the file opened again by
//    name when the fd was closed, as after another program wrote it), renames
//    it to the final name and syncs the folder; false with a one-line reason,
//    the temporary file then removed.
//  - discardOutput: closes and removes the temporary file; harmless when none
//    is open or it was committed. An OutputFile going out of scope does it.
// Reasons read "cannot write 'PATH': REASON" with the final path.
#pragma once
#include <string>

struct OutputFile {
    std::string path;        // the final name
    std::string temporary;   // "" when none is open
    int fd = -1;

    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();   // discards what was not committed
};

bool checkOutputPath(const std::string& path, std::string& error);
bool beginOutput(OutputFile& file, const std::string& path, std::string& error);
bool commitOutput(OutputFile& file, std::string& error);
void discardOutput(OutputFile& file);
