// GTK for the setup dialog and the message boxes (used inside platform/ only).
//  - startGtk: starts GTK once per process; false when no display can show it.
//    GTK switches the process to the user's locale; the number format is put
//    back to C at once, so every number the programs write (capture text,
//    benchmark JSON, progress line, logs) reads the same in every locale.
//  - runDialogUntilTerminated: runs the dialog modally and returns its
//    response; a termination signal (platform/termination.h) answers
//    GTK_RESPONSE_DELETE_EVENT at once, as the close box would.
#pragma once
#include <gtk/gtk.h>

bool startGtk();
int runDialogUntilTerminated(GtkDialog* dialog);
