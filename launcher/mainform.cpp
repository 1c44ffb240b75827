#include "mainform.h"

#include "installers.h"
#include "launchertexts.h"

#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

using namespace launcher;

namespace {

// Sizes are in twips: 1440 to the inch, at the screen's logical DPI.
int twipsToPixels(int twips, int dotsPerInch)
{
    return qRound(twips * dotsPerInch / 1440.0);
}

// The buttons are narrow for their captions in today's fonts: shrink the
// font, half a point at a time, until every caption fits inside its button's frame.
QFont fittingFont(QFont font, std::initializer_list<const QPushButton *> buttons)
{
    const auto fits = [&font](const QPushButton *button) {
        QStyleOptionButton option;
        option.initFrom(button);
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        return QFontMetrics(font).horizontalAdvance(button->text()) <= room.width();
    };
    while (!std::all_of(buttons.begin(), buttons.end(), fits) && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    return font;
}

} // namespace

MainForm::MainForm(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_usbButton(new QPushButton(QString::fromLatin1(kUsbButton), this)),
      m_meterButton(new QPushButton(QString::fromLatin1(kMeterButton), this)),
      m_driverFile(QString::fromLatin1(kDriverFile)),
      m_questionBox([this](const QString &title, const QString &text) {
          // The question box has no icon.
          QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No,
                          this);
          box.setDefaultButton(QMessageBox::Yes);
          return box.exec() == QMessageBox::Yes;
      }),
      m_failureBox([this](const QString &title, const QString &text) {
          QMessageBox::warning(this, title, text);
      })
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QString::fromLatin1(kCaption));
    // A standard icon keeps the window told apart.
    setWindowIcon(style()->standardIcon(QStyle::SP_DriveCDIcon));

    const auto x = [this](int twips) { return twipsToPixels(twips, logicalDpiX()); };
    const auto y = [this](int twips) { return twipsToPixels(twips, logicalDpiY()); };
    setFixedSize(x(2550), y(735)); // fixed single border: the client area never changes

    m_usbButton->setObjectName(QStringLiteral("CmdUSB"));
    m_usbButton->setGeometry(x(120), y(120), x(1095), y(495));
    m_meterButton->setObjectName(QStringLiteral("CmdMeter"));
    m_meterButton->setGeometry(x(1320), y(120), x(1095), y(495));
    setFont(fittingFont(font(), {m_usbButton, m_meterButton}));

    setTabOrder(m_usbButton, m_meterButton);
    m_usbButton->setFocus();

    connect(m_usbButton, &QPushButton::clicked, this, &MainForm::usbClicked);
    connect(m_meterButton, &QPushButton::clicked, this, &MainForm::meterClicked);
}

void MainForm::meterClicked()
{
    startOrReport(kMeterInstaller);
}

void MainForm::usbClicked()
{
    switch (chooseDriverAction(readLastItemLength(m_driverFile))) {
    case DriverAction::Nothing:
        return;
    case DriverAction::StartInstaller:
        startOrReport(kDriverInstaller);
        return;
    case DriverAction::AskFirst: {
        // A carriage return alone between the two lines.
        const QString question = QString::fromLatin1(kDriverPresentLine) + QChar(13) +
                                 QString::fromLatin1(kInstallAgainLine);
        if (!m_questionBox(QString::fromLatin1(kProgramTitle), question))
            return;
        // A start that fails after Yes is tried once more.
        if (!start(kDriverInstaller).started)
            startOrReport(kDriverInstaller);
        return;
    }
    }
}

StartResult MainForm::start(const char *installer)
{
    StartResult result = startInstaller(QString::fromLatin1(installer));
    if (result.started)
        emit installerStarted(result.program);
    return result;
}

// Silence when an installer cannot be started would leave a
// user clicking at nothing; say which file and why.
void MainForm::startOrReport(const char *installer)
{
    const StartResult result = start(installer);
    if (!result.started)
        m_failureBox(QString::fromLatin1(kProgramTitle),
                     tr("\"%1\" could not be started:\n%2").arg(result.program, result.reason));
}
