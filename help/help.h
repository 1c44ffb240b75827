#pragma once

#include <QString>

class PanelWindow;
class QWidget;

// The user guide and the About box, reached from the main window.

// Adds the "Help" key at the right end of the main window's toolbar, beside the
// meter's five keys (its menu: the user guide and About), and F1 for the guide
// from any of Tintrix's windows.
void installHelp(PanelWindow &panel);

// The guide shipped inside the program (it works offline), in a window of its own.
void showGuide(QWidget *parent);

// The About box's text: version, licence and the libraries in use.
QString aboutText();
