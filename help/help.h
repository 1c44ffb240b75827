#pragma once

#include <QString>

#include <functional>

class QToolBar;
class QWidget;

// The user guide and the About box, reached from the main window.

// Adds the "Help" key at the right end of the main window's toolbar, beside the
// meter's five keys (its menu: the user guide and About), and F1 for the guide
// from any of Tintrix's windows. outsideExchanges runs the modal About box where
// it cannot hold up an exchange with the meter (MeterLine::outsideExchanges); by
// default it is shown at once.
using DialogRunner = std::function<void(std::function<void()> dialog)>;
void addHelpKey(QWidget &window, QToolBar &toolbar, DialogRunner outsideExchanges = {});

// The guide shipped inside the program (it works offline), in a window of its own.
void showGuide(QWidget *parent);

// The About box's text: version, licence and the libraries in use.
QString aboutText();
