#include "platform/setup_dialog.h"

#include "platform/gtk_support.h"

#include <gtk/gtk.h>

#include <algorithm>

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

// A check box: its box shows the state, ticked or empty (a flat push-like
// toggle showed nothing but its label when off).
GtkWidget* makeToggle(const char* text, bool checked)
{
    GtkWidget* toggle = gtk_check_button_new_with_label(text);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), checked);
    return toggle;
}

// Beside its title a window manager's frame puts the window's icon and its
// buttons (three or four of 18 to 26 pixels in the usual themes), and it writes
// the title in bold, often larger than the dialog's own 9 points.
constexpr int kTitleBarRoom = 120;
constexpr const char* kTitleBarFont = "Sans Bold 11";

// Wide enough that the frame shows the whole title, which would be cut to
// "..." over the controls' own width.
int widthForTitle(GtkWidget* dialog, const char* title)
{
    PangoLayout* layout = gtk_widget_create_pango_layout(dialog, title);
    PangoFontDescription* font = pango_font_description_from_string(kTitleBarFont);
    pango_layout_set_font_description(layout, font);
    int width = 0, height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    pango_font_description_free(font);
    g_object_unref(layout);
    return width + kTitleBarRoom;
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
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    useDialogFont(dialog);

    GtkWidget* fixed = gtk_fixed_new();
    gtk_widget_set_size_request(fixed, pixelsX(kDialogWidth), pixelsY(kDialogHeight));
    // The dialog is as wide as its title needs; the controls stay in the middle.
    gtk_widget_set_halign(fixed, GTK_ALIGN_CENTER);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_widget_set_size_request(content, std::max(pixelsX(kDialogWidth), widthForTitle(dialog, title)), -1);
    gtk_container_add(GTK_CONTAINER(content), fixed);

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
