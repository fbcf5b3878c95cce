/*
 * Ends a modal GTK dialog on a termination signal: the loop inside gtk_dialog_run also watches the
 * wake descriptor, whose callback answers for the user.
 */
#include "platform/gtk_support.h"

#include <glib-unix.h>

#include <clocale>

#include "platform/termination.h"

namespace {
gboolean closeOnTermination(gint, GIOCondition, gpointer dialog)
{
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
    return G_SOURCE_CONTINUE;
}
}

bool startGtk()
{
    const bool started = gtk_init_check(nullptr, nullptr);
    std::setlocale(LC_NUMERIC, "C");   // GTK took the user's number format
    return started;
}

int runDialogUntilTerminated(GtkDialog* dialog)
{
    if (terminationRequested()) return GTK_RESPONSE_DELETE_EVENT;
    const int wakeFd = terminationWakeFd();
    const guint watch = wakeFd >= 0 ? g_unix_fd_add(wakeFd, G_IO_IN, closeOnTermination, dialog) : 0;
    const int response = gtk_dialog_run(dialog);
    // The callback keeps its source alive, so it must be removed here, before the caller destroys
    // the dialog.
    if (watch != 0) g_source_remove(watch);
    return response;
}
