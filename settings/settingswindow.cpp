/*
 * Builds a fixed-size window holding a grid of bordered labels and fills it from a MeterSettings
 * record. The constructor creates the labels through cell(), which places them in twips, and keeps
 * pointers to those whose text changes. showSettings() then overwrites their placeholder text, and
 * the text getters read back what the labels show, so the labels themselves are the window's
 * record of the values. Closing hands the window to retireWindow().
 */
#include "settingswindow.h"

#include "twips.h"
#include "windowlife.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPainter>

namespace {

// A small picture of a target and its tolerance ring, the window's own icon.
QIcon settingsIcon()
{
    QPixmap pixmap(32, 32);
    // A new QPixmap has undefined contents, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kTeal, 3));
    // The pen is centred on the outline: with a width of 3 the ring covers 2 to 30 of the 32
    // pixels, and its centre (16, 16) is also the disc's.
    p.drawEllipse(QRectF(3.5, 3.5, 25, 25));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 0, 0));
    p.drawEllipse(QRectF(11, 11, 10, 10));
    return QIcon(pixmap);
}

const QString kPlaceholder = QStringLiteral("56");

} // namespace

SettingsWindow::SettingsWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint)
{
    setObjectName(QStringLiteral("Setup"));
    setWindowTitle(QStringLiteral("Settings"));
    setWindowIcon(settingsIcon());
    setFixedSize(twipsToPixels(6120), twipsToPixels(4560));

    cell("TitleTar", QStringLiteral("Target"), 120, 120, 2895);
    cell("TitleTol", QStringLiteral("Tolerance"), 3120, 120, 2895);

    const char *targetNames[] = {"Label4", "Label6", "Label8", "Label10", "Label12", "Label14"};
    const char *targetCaptions[] = {"L", "a", "b", "Y", "x", "y"};
    const char *toleranceNames[] = {"Label19", "Label25", "Label21", "Label27",
                                    "Label23", "Label29", "Label1",  "Label3"};
    const char *toleranceCaptions[] = {"L*+", "L*-", "a*+", "a*-", "b*+", "b*-", "Eab", "Warn"};

    cell("Label2", QStringLiteral("No."), 120, 600);
    m_number = cell("LblNo", kPlaceholder, 1560, 600);
    for (int i = 0; i < 6; ++i) {
        // Rows are 480 apart but cells are 495 high, so neighbouring borders overlap by 15 twips
        // instead of doubling. Target row i lines up with tolerance row i + 1, as the number takes
        // the first row.
        const int top = 1080 + 480 * i;
        cell(targetNames[i], QString::fromLatin1(targetCaptions[i]), 120, top);
        const QByteArray name = "LblTar(" + QByteArray::number(i) + ")";
        m_targets[std::size_t(i)] = cell(name.constData(), kPlaceholder, 1560, top);
    }
    for (int i = 0; i < 8; ++i) {
        const int top = 600 + 480 * i;
        cell(toleranceNames[i], QString::fromLatin1(toleranceCaptions[i]), 3120, top);
        const QByteArray name = "LblTol(" + QByteArray::number(i) + ")";
        m_tolerances[std::size_t(i)] = cell(name.constData(), kPlaceholder, 4560, top);
    }
}

QLabel *SettingsWindow::cell(const char *name, const QString &text, int left, int top, int width)
{
    // The window is the label's parent and deletes it, so the member pointers do not own anything.
    auto *label = new QLabel(text, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(designFont(QStringLiteral("Arial"), 15.75, true));
    label->setAlignment(Qt::AlignCenter);
    // A fixed single border: one plain line all round (a sunken panel's light
    // edges vanish on the window's light background).
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setLineWidth(1);
    label->setGeometry(twipsRect(left, top, width, 495));
    return label;
}

void SettingsWindow::showSettings(const MeterSettings &s)
{
    // An open window stays where it is and comes to the front.
    const bool wasOpen = isVisible();
    // show() makes isVisible() true, so the earlier state has to be read before this call.
    show();
    if (wasOpen) {
        raise();
        activateWindow();
    }
    m_number->setText(QString::number(s.settingNumber));
    for (std::size_t i = 0; i < m_targets.size(); ++i)
        m_targets[i]->setText(QString::fromStdString(s.targets[i]));
    // Bounded by the record's tolerances, not by the labels, because the last label takes the
    // warning level below.
    for (std::size_t i = 0; i < s.tolerances.size(); ++i)
        m_tolerances[i]->setText(QString::fromStdString(s.tolerances[i]));
    m_tolerances[7]->setText(QString::number(s.warningLevel) + QLatin1Char('%'));
}

QString SettingsWindow::numberText() const
{
    return m_number->text();
}

QString SettingsWindow::targetText(int index) const
{
    // at() throws std::out_of_range for a bad index; a negative one becomes a huge std::size_t and
    // throws too.
    return m_targets.at(std::size_t(index))->text();
}

QString SettingsWindow::toleranceText(int index) const
{
    return m_tolerances.at(std::size_t(index))->text();
}

void SettingsWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    retireWindow(this);
}
