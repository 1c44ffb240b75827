#include "help.h"

#include "version.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QUrl kGuide(QStringLiteral("qrc:/guide/index.html"));

// The guide's window: one per main window, raised again when asked for twice.
class GuideWindow : public QWidget {
public:
    explicit GuideWindow(QWidget *parent) : QWidget(parent, Qt::Window)
    {
        setObjectName(QStringLiteral("Guide"));
        setWindowTitle(QStringLiteral("Tintrix User Guide"));
        setAttribute(Qt::WA_DeleteOnClose);
        auto *browser = new QTextBrowser(this);
        browser->setObjectName(QStringLiteral("GuideText"));
        // Links out of the guide (none today) go to the system's browser.
        browser->setOpenExternalLinks(true);
        browser->setSource(kGuide);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(browser);
        resize(760, 720);
        // Escape closes the guide, as it closes a dialog.
        auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, &QWidget::close);
    }
};

QIcon helpImage(int size)
{
    // A question mark in a circle, drawn like the other keys' pictures.
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, std::max(1.5, size / 14.0)));
    p.setBrush(QColor(255, 255, 128));
    const qreal m = size * 0.08;
    p.drawEllipse(QRectF(m, m, size - 2 * m, size - 2 * m));
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    font.setPixelSize(qRound(size * 0.7));
    p.setFont(font);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

// A tool button runs its menu in an event loop of its own until the menu
// closes; in the middle of an exchange with the meter, that would keep the
// exchange's waits from ending on time (see MeterLine::outsideExchanges). The
// menu pops up instead, and the program's own loop goes on.
class MenuPopper : public QObject {
public:
    MenuPopper(QToolButton *button, QMenu *menu) : QObject(button), m_button(button), m_menu(menu)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_button || event->type() != QEvent::MouseButtonPress ||
            static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        if (m_menu && !m_menu->isVisible())
            m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
        return true;
    }

private:
    QToolButton *m_button;
    QPointer<QMenu> m_menu;
};

} // namespace

void showGuide(QWidget *parent)
{
    QWidget *owner = parent ? parent->window() : nullptr;
    QWidget *guide =
        owner ? owner->findChild<QWidget *>(QStringLiteral("Guide"), Qt::FindDirectChildrenOnly)
              : nullptr;
    if (!guide)
        guide = new GuideWindow(owner);
    guide->show();
    guide->raise();
    guide->activateWindow();
}

QString aboutText()
{
    return QStringLiteral(
               "<h3>Tintrix %1</h3>"
               "<p>The desktop companion of the hand-held colour meter: it mirrors the "
               "meter's display, logs measurements, downloads the meter's memory, and saves, "
               "opens and prints data files.</p>"
               "<p>Licence: MIT (the file copyright beside this program's documentation).</p>"
               "<p>Tintrix links Qt Charts, which is under the GNU GPL version 3 or later: "
               "the program as a whole, with the libraries below, is therefore distributed "
               "under the GNU GPL version 3 or later. Its own source code stays under the "
               "MIT licence.</p>"
               "<p>Libraries: Qt %2 (Core, Gui, Widgets, D-Bus, OpenGL, OpenGL Widgets, "
               "Print Support, Serial Port, SVG, and SQL with its SQLite and PostgreSQL "
               "drivers), under the GNU LGPL version 3 or the GNU GPL version 2, and Qt "
               "Charts, under the GNU GPL version 3 or later; built with Qt %3. SQLite (public "
               "domain), libpq (PostgreSQL licence), libxlsxwriter (BSD 2-clause). What these "
               "bring, among them ICU, HarfBuzz, FreeType, Fontconfig, libpng, zlib, GLib, "
               "D-Bus, the GNU C library and the C++ standard library, each under its own "
               "licence: the copyright file lists them all.</p>")
        .arg(QStringLiteral(TINTRIX_VERSION), QString::fromLatin1(qVersion()),
             QStringLiteral(QT_VERSION_STR));
}

void addHelpKey(QWidget &panel, QToolBar &toolbarRef, DialogRunner outsideExchanges)
{
    QToolBar *toolbar = &toolbarRef;
    if (!outsideExchanges)
        outsideExchanges = [](std::function<void()> dialog) { dialog(); };
    // Keeps the key apart from the meter's keys, at the right end.
    auto *gap = new QWidget(toolbar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(gap);

    auto *menu = new QMenu(&panel);
    menu->setObjectName(QStringLiteral("HelpMenu"));
    // F1 shows beside the entry; the key itself is the shortcut below, which
    // works in every window.
    QAction *guide = menu->addAction(QStringLiteral("User Guide\tF1"));
    guide->setObjectName(QStringLiteral("UserGuide"));
    QObject::connect(guide, &QAction::triggered, &panel, [&panel] { showGuide(&panel); });
    QAction *about = menu->addAction(QStringLiteral("About Tintrix"));
    about->setObjectName(QStringLiteral("About"));
    QObject::connect(about, &QAction::triggered, &panel, [&panel, outsideExchanges] {
        // A modal box: not inside an exchange with the meter (see MeterLine).
        outsideExchanges(
            [&panel] { QMessageBox::about(&panel, QStringLiteral("About Tintrix"), aboutText()); });
    });

    QAction *key = toolbar->addAction(helpImage(toolbar->iconSize().height()), QString());
    key->setObjectName(QStringLiteral("Help"));
    key->setToolTip(QStringLiteral("Help (F1)"));
    key->setMenu(menu);
    if (auto *button = qobject_cast<QToolButton *>(toolbar->widgetForAction(key))) {
        button->setPopupMode(QToolButton::InstantPopup);
        button->installEventFilter(new MenuPopper(button, menu));
    }

    // F1 wherever Tintrix has the focus: the list windows, the control panel too.
    auto *f1 = new QShortcut(QKeySequence::HelpContents, &panel);
    f1->setContext(Qt::ApplicationShortcut);
    QObject::connect(f1, &QShortcut::activated, &panel, [&panel] { showGuide(&panel); });
}
