#include "serialbyteport.h"

#include "openfailure.h"
#include "protocol.h"

#include <QLoggingCategory>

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

bool SerialBytePort::openDevice()
{
    m_port.setPortName(m_device);
    // "19200,n,8,1"
    m_port.setBaudRate(protocol::kBaudRate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port.open(QIODevice::ReadWrite))
        return false;
    // Bytes the far end sent before the open are of no use to anyone.
    m_port.clear(QSerialPort::Input);
    m_port.readAll();
    return true;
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

QString SerialBytePort::describeOpenError(const QSerialPort &port, const QString &device)
{
    OpenError error = OpenError::Other;
    switch (port.error()) {
    case QSerialPort::PermissionError: error = OpenError::Permission; break;
    case QSerialPort::DeviceNotFoundError: error = OpenError::NotFound; break;
    // The device refused the terminal settings (ENOTTY): it is no serial port.
    case QSerialPort::UnsupportedOperationError: error = OpenError::NotTerminal; break;
    default: break;
    }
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
    m_port.write(out);
    // Put the bytes on the line now, not at the next turn of the event loop: the
    // meter's reply windows are counted from the write.
    m_port.flush();
}

Bytes SerialBytePort::readAvailable()
{
    if (!m_connected)
        return {};
    const QByteArray got = m_port.readAll();
    if (!got.isEmpty())
        qCDebug(lcLine) << "from meter" << got.toHex(' ');
    return Bytes(got.begin(), got.end());
}

void SerialBytePort::clearInput()
{
    if (!m_connected)
        return;
    m_port.readAll();
    m_port.clear(QSerialPort::Input);
}

void SerialBytePort::onError(QSerialPort::SerialPortError error)
{
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError &&
        error != QSerialPort::WriteError)
        return; // time-outs and unsupported line controls on a pty are no loss
    if (!m_connected)
        return;
    // Close at once: left open, the port repeats this error without end.
    m_connected = false;
    m_port.close();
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
