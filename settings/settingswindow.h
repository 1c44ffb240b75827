#pragma once

#include "settingsexchange.h"

#include <QWidget>

#include <array>

class QLabel;

// Setup, "Settings": a read-only table of the target and tolerances the "Cal"
// command has read. Its values are filled by showSettings only.
class SettingsWindow : public QWidget {
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget *parent = nullptr);

    // ShowSettings: fills every value label; the window is shown (or, when open,
    // brought to the front where it stands).
    void showSettings(const MeterSettings &settings);

    QString numberText() const;
    QString targetText(int index) const;    // LblTar (0) to (5): L, a, b, Y, x, y
    QString toleranceText(int index) const; // LblTol (0) to (7): L*+ ... Eab, Warn

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *cell(const char *name, const QString &text, int left, int top, int width = 1455);

    QLabel *m_number = nullptr;           // LblNo
    std::array<QLabel *, 6> m_targets{};  // LblTar
    std::array<QLabel *, 8> m_tolerances{}; // LblTol
};
