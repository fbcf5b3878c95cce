#include "platform/setup_dialog.h"

#include "platform/gtk_support.h"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace {
// The dialog's layout in dialog units (Arial 9: 1.5 pixels across, 1.875 down per unit).
constexpr double kUnitX = 1.5;
constexpr double kUnitY = 1.875;
constexpr int kDialogWidth = 103;
constexpr int kDialogHeight = 161;

struct ControlPlace { int x, y, width, height; };
constexpr ControlPlace kRunPlace{9, 69, 54, 21};
constexpr ControlPlace kQuitPlace{65, 69, 24, 21};
constexpr ControlPlace kGroupPlace{2, 3, 99, 154};
constexpr ControlPlace kMusicPlace{10, 15, 80, 15};
constexpr ControlPlace kWindowedPlace{11, 134, 80, 15};

enum Response { kRunResponse = 1, kQuitResponse = 2 };

int pixelsX(int units) { return static_cast<int>(units * kUnitX + 0.5); }
int pixelsY(int units) { return static_cast<int>(units * kUnitY + 0.5); }

void place(GtkFixed* fixed, GtkWidget* widget, const ControlPlace& at)
{
    gtk_widget_set_size_request(widget, pixelsX(at.width), pixelsY(at.height));
    gtk_fixed_put(fixed, widget, pixelsX(at.x), pixelsY(at.y));
}

GtkWidget* makeToggle(const char* text, bool checked)
{
    GtkWidget* toggle = gtk_toggle_button_new_with_label(text);
    gtk_button_set_relief(GTK_BUTTON(toggle), GTK_RELIEF_NONE);   // flat, push-like check box
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), checked);
    return toggle;
}

void respondWith(GtkWidget* button, gpointer response)
{
    GtkWidget* dialog = gtk_widget_get_toplevel(button);
    gtk_dialog_response(GTK_DIALOG(dialog), GPOINTER_TO_INT(response));
}

// Enter runs the default button unless the focus is on a push button, as in a dialog box.
gboolean onKeyPress(GtkWidget* dialog, GdkEventKey* event, gpointer quitButton)
{
    if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(dialog));
    gtk_dialog_response(GTK_DIALOG(dialog), focus == quitButton ? kQuitResponse : kRunResponse);
    return TRUE;
}

void useDialogFont(GtkWidget* dialog)
{
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "* { font-family: Arial, sans-serif; font-size: 9pt; }"
                                         " button { padding: 0; min-height: 0; min-width: 0; }", -1, nullptr);
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(dialog), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
}

// On Wayland the dialog draws its own title bar, and the whole title would
// make it wider than its controls: the title is shortened with an ellipsis
// instead, as a window manager's frame does on X11.
void useNarrowTitleBar(GtkWidget* dialog, const char* title)
{
#ifdef GDK_WINDOWING_WAYLAND
    if (!GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(dialog))) return;
    GtkWidget* bar = gtk_header_bar_new();
    GtkWidget* label = gtk_label_new(title);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_header_bar_set_custom_title(GTK_HEADER_BAR(bar), label);
    gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
    gtk_window_set_titlebar(GTK_WINDOW(dialog), bar);
#else
    (void)dialog;
    (void)title;
#endif
}

void flushPendingEvents()
{
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}
}

SetupOutcome runSetupDialog(bool& music, bool& windowed)
{
    if (!startGtk()) return SetupOutcome::Unavailable;

    GtkWidget* dialog = gtk_dialog_new();
    const char* title = "    = Tolmire  . Orv 2006  =";
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    useNarrowTitleBar(dialog, title);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    useDialogFont(dialog);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, pixelsX(kDialogWidth), pixelsY(kDialogHeight));
    // A title bar the dialog draws itself (Wayland) may still be a little
    // wider than the controls: they stay in the middle, not at the left.
    gtk_widget_set_halign(fixed, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), fixed);

    GtkWidget* group = gtk_frame_new("Setup");
    GtkWidget* run = gtk_button_new_with_label("Run ... ");
    GtkWidget* quit = gtk_button_new_with_label("Quit");
    GtkWidget* musicToggle = makeToggle("Music", music);
    GtkWidget* windowedToggle = makeToggle("Windowed", windowed);
    place(GTK_FIXED(fixed), group, kGroupPlace);
    place(GTK_FIXED(fixed), run, kRunPlace);
    place(GTK_FIXED(fixed), quit, kQuitPlace);
    place(GTK_FIXED(fixed), musicToggle, kMusicPlace);
    place(GTK_FIXED(fixed), windowedToggle, kWindowedPlace);

    g_signal_connect(run, "clicked", G_CALLBACK(respondWith), GINT_TO_POINTER(kRunResponse));
    g_signal_connect(quit, "clicked", G_CALLBACK(respondWith), GINT_TO_POINTER(kQuitResponse));
    g_signal_connect(dialog, "key-press-event", G_CALLBACK(onKeyPress), quit);
    gtk_widget_set_can_default(run, TRUE);
    gtk_widget_show_all(dialog);
    gtk_widget_grab_default(run);
    gtk_widget_grab_focus(run);

    // Escape, the close box and a termination signal answer GTK_RESPONSE_DELETE_EVENT: the same as Quit.
    const int response = runDialogUntilTerminated(GTK_DIALOG(dialog));
    const bool musicChecked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(musicToggle));
    const bool windowedChecked = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(windowedToggle));
    gtk_widget_destroy(dialog);
    flushPendingEvents();

    if (response != kRunResponse) return SetupOutcome::Quit;
    music = musicChecked;
    windowed = windowedChecked;
    return SetupOutcome::Run;
}
