// The setup dialog shown before the main window (GTK 3): caption
// "    = Tolmire  . Orv 2006  =", group "Setup", toggles "Music" and "Windowed",
// default button "Run ... " and "Quit".
//  - runSetupDialog: shows the dialog modally with the toggles set from
//    `music` and `windowed`; on Run writes the toggles back and returns
//    SetupOutcome::Run. Quit, Escape and the close box return SetupOutcome::Quit.
//    Returns SetupOutcome::Unavailable, changing nothing, when no display can
//    show it. The dialog is gone from the screen when it returns.
#pragma once

enum class SetupOutcome { Run, Quit, Unavailable };

SetupOutcome runSetupDialog(bool& music, bool& windowed);
