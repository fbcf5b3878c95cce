// The setup dialog as GTK lays it out, looked at from inside its own loop (in
// a child process, so that GTK's threads stay out of this one): wide enough
// that a window manager's frame shows its whole title (at the controls' own
// 155 pixels openbox cut it to "..."), and both toggles check boxes whose box
// shows the state (a flat push-like toggle showed only its label when off).
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/setup_dialog.h"

namespace {
// A frame of the usual themes: the title in bold 10 points, beside the window's
// icon and three buttons of up to 24 pixels.
constexpr const char* kFrameTitleFont = "Sans Bold 10";
constexpr int kFrameButtonsRoom = 4 * 24;

struct Look {
    bool seen = false;
    int width = 0;          // the dialog's, pixels
    int titleWidth = 0;     // its title in the frame's font
    int toggles = 0;
    int checkBoxes = 0;     // toggles drawn with their box
};

void countToggles(GtkWidget* widget, gpointer data)
{
    Look& look = *static_cast<Look*>(data);
    if (GTK_IS_TOGGLE_BUTTON(widget)) {
        ++look.toggles;
        if (GTK_IS_CHECK_BUTTON(widget) && gtk_toggle_button_get_mode(GTK_TOGGLE_BUTTON(widget))) ++look.checkBoxes;
    }
    if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), countToggles, data);
}

gboolean lookThenQuit(gpointer data)
{
    Look& look = *static_cast<Look*>(data);
    GList* windows = gtk_window_list_toplevels();
    for (GList* item = windows; item; item = item->next) {
        GtkWidget* window = GTK_WIDGET(item->data);
        if (!GTK_IS_DIALOG(window) || !gtk_widget_get_mapped(window)) continue;
        look.seen = true;
        look.width = gtk_widget_get_allocated_width(window);
        PangoLayout* layout = gtk_widget_create_pango_layout(window, gtk_window_get_title(GTK_WINDOW(window)));
        PangoFontDescription* font = pango_font_description_from_string(kFrameTitleFont);
        pango_layout_set_font_description(layout, font);
        int height = 0;
        pango_layout_get_pixel_size(layout, &look.titleWidth, &height);
        pango_font_description_free(font);
        g_object_unref(layout);
        countToggles(window, data);
        gtk_dialog_response(GTK_DIALOG(window), GTK_RESPONSE_DELETE_EVENT);
    }
    g_list_free(windows);
    return look.seen ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// In the child: shows the dialog (Music on, Windowed off), looks, answers Quit, reports.
[[noreturn]] void lookAtTheDialog()
{
    Look look;
    g_timeout_add(200, lookThenQuit, &look);
    bool music = true, windowed = false;
    const SetupOutcome outcome = runSetupDialog(music, windowed);
    std::fprintf(stderr, "shown %d, quit %d, width %d, title %d (+%d), check boxes %d of %d toggles\n", look.seen,
                 outcome == SetupOutcome::Quit, look.width, look.titleWidth, kFrameButtonsRoom, look.checkBoxes,
                 look.toggles);
    const bool fine = look.seen && outcome == SetupOutcome::Quit && look.width >= look.titleWidth + kFrameButtonsRoom &&
                      look.toggles == 2 && look.checkBoxes == 2;
    std::exit(fine ? 0 : 1);
}
}

TEST(SetupDialogDeathTest, IsWideEnoughForItsTitleAndShowsBothTogglesAsCheckBoxes)
{
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(lookAtTheDialog(), testing::ExitedWithCode(0), "");
}
