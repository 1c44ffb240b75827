#include "serialbyteport.h"

#include "openfailure.h"
#include "protocol.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

// Every byte on the line, in hex; off unless QT_LOGGING_RULES="tintrix.line.debug=true".
Q_LOGGING_CATEGORY(lcLine, "tintrix.line", QtWarningMsg)

SerialBytePort::SerialBytePort(const QString &device, const QString &label, QObject *parent)
    : QObject(parent), m_device(device), m_label(label)
{
    m_reopenTimer.setInterval(1s);
    connect(&m_reopenTimer, &QTimer::timeout, this, &SerialBytePort::tryReopen);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialBytePort::onError);
}

SerialBytePort::~SerialBytePort()
{
    closeDevice();
}

bool SerialBytePort::openDevice()
{
    m_port.setPortName(m_device);
    // "19200,n,8,1"
    m_port.setBaudRate(protocol::kBaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite) || !takeOverDevice())
        return false;
    // Bytes the far end sent before the open are of no use to anyone.
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        ::tcflush(m_fd, TCIFLUSH);
        return true;
    }
#endif
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
    return true;
}

bool SerialBytePort::takeOverDevice()
{
#ifdef Q_OS_UNIX
    // QSerialPort keeps the device open, set up and locked against other programs
    // (its lock file and the terminal's exclusive mode); only its own reading is
    // switched off, and the program reads the descriptor itself. Where that Qt
    // does not read through notifiers of its own, QSerialPort goes on reading.
    const auto notifiers = m_port.findChildren<QSocketNotifier *>();
    std::vector<QSocketNotifier *> reading;
    for (QSocketNotifier *n : notifiers) {
        if (n->type() != QSocketNotifier::Write && n->isEnabled())
            reading.push_back(n);
    }
    termios settings{};
    if (reading.empty() || ::tcgetattr(m_port.handle(), &settings) != 0)
        return true;
    // One byte at least, so that a read finding nothing fails with EAGAIN
    // (non-blocking) and a read of 0 bytes means the far end has gone.
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(m_port.handle(), TCSANOW, &settings) != 0)
        return true;
    for (QSocketNotifier *n : reading)
        n->setEnabled(false);
    m_fd = m_port.handle();
#endif
    return true;
}

void SerialBytePort::closeDevice()
{
    // QSerialPort puts the line's former settings back, closes the descriptor and
    // gives up the lock.
    m_fd = -1;
    if (m_port.isOpen())
        m_port.close();
}

bool SerialBytePort::open(std::string *errorText)
{
    if (m_port.isOpen())
        return true;
    if (!openDevice()) {
        if (errorText)
            *errorText = describeOpenError(m_port, m_device).toStdString();
        return false;
    }
    m_connected = true;
    return true;
}

OpenError SerialBytePort::openErrorOf(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::PermissionError:
        return OpenError::Permission;
    case QSerialPort::DeviceNotFoundError:
        return OpenError::NotFound;
    // The device refused the terminal settings (ENOTTY): it is no serial port.
    case QSerialPort::UnsupportedOperationError:
        return OpenError::NotTerminal;
    default:
        break;
    }
    return OpenError::Other;
}

QString SerialBytePort::describeOpenError(const QSerialPort &port, const QString &device)
{
    const OpenError error = openErrorOf(port.error());
    const std::string path = device.toStdString();
    return QString::fromStdString(
        describeOpenFailure(path, error, port.errorString().toStdString(), inspectDevice(path)));
}

void SerialBytePort::write(const Bytes &bytes)
{
    if (!m_connected)
        return;
    const QByteArray out(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
    qCDebug(lcLine) << "to meter" << out.toHex(' ');
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        // Written straight to the driver, the bytes go on the line now.
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(m_fd, out.constData() + done, std::size_t(out.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                if (n < 0 && errno != EAGAIN)
                    lineLost();
                return; // a full output buffer loses the rest, as an overrun would
            }
        }
        return;
    }
#endif
    m_port.write(out);
    // Put the bytes on the line now, not at the next turn of the event loop: the
    // meter's reply windows are counted from the write.
    m_port.flush();
}

Bytes SerialBytePort::readAvailable()
{
    if (!m_connected)
        return {};
    QByteArray got;
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0) {
                got.append(buffer, n);
                // A short read took all there was: asking again would only say so.
                if (static_cast<std::size_t>(n) < sizeof buffer)
                    break;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Nothing more for now; an end of file or any other failure means the
            // far end has gone.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                lineLost();
            break;
        }
    } else
#endif
    {
        got = m_port.readAll();
    }
    if (!got.isEmpty())
        qCDebug(lcLine) << "from meter" << got.toHex(' ');
    return Bytes(got.begin(), got.end());
}

void SerialBytePort::clearInput()
{
    if (!m_connected)
        return;
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        ::tcflush(m_fd, TCIFLUSH);
        return;
    }
#endif
    m_port.readAll();
    m_port.clear(QSerialPort::Input);
}

std::optional<std::size_t> SerialBytePort::available()
{
    if (!m_connected)
        return 0;
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0) {
            lineLost();
            return 0;
        }
        return std::size_t(waiting);
    }
#endif
    // QSerialPort reads everything as it comes.
    return std::size_t(m_port.bytesAvailable());
}

void SerialBytePort::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError &&
        error != QSerialPort::WriteError)
        return; // time-outs and unsupported line controls on a pty are no loss
    lineLost();
}

void SerialBytePort::lineLost()
{
    if (!m_connected)
        return;
    // Close at once: left open, QSerialPort repeats its read error without end.
    m_connected = false;
    closeDevice();
    m_reopenTimer.start();
    emit connectionChanged(false);
}

void SerialBytePort::tryReopen()
{
    if (m_port.isOpen() || !openDevice())
        return;
    m_reopenTimer.stop();
    m_connected = true;
    emit connectionChanged(true);
}
