// The setup dialog shown before the main window (GTK 3): caption
// "    = Tolmire  . Orv 2006  =", group "Setup", check boxes "Music" and
// "Windowed", default button "Run ... " and "Quit". The controls keep their
// layout in the middle of a dialog as wide as the whole title needs in a
// window frame's bold title font.
//  - runSetupDialog: shows the dialog modally with the toggles set from
//    `music` and `windowed`; on Run writes the toggles back and returns
//    SetupOutcome::Run. Quit, Escape and the close box return SetupOutcome::Quit.
//    Returns SetupOutcome::Unavailable, changing nothing, when no display can
//    show it. The dialog is gone from the screen when it returns.
#pragma once

enum class SetupOutcome { Run, Quit, Unavailable };

SetupOutcome runSetupDialog(bool& music, bool& windowed);
