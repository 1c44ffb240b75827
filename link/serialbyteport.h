#pragma once

#include "byteport.h"
#include "openfailure.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>

#include <optional>

// The meter's line on a real serial device (or a pseudo-terminal).
//
// QSerialPort opens the device, sets the line up and keeps it locked against
// other programs. Where there is POSIX, the program then reads and writes the
// device itself, with QSerialPort's reading switched off: it would read every
// piece the moment it arrives (a wake-up each, about 40 a second from an adapter
// that hands on a piece every 16 ms), whereas read directly the bytes wait in the
// system's buffer until a read or a count asks for them.
//
// When the far end goes away, the line counts as lost at the first failed read
// (QSerialPort reports read errors in a tight loop while the port stays open, so
// it is closed at the first); the same device is then tried again about once a
// second until it is back.
class SerialBytePort : public QObject, public BytePort {
    Q_OBJECT
public:
    SerialBytePort(const QString &device, const QString &label, QObject *parent = nullptr);
    ~SerialBytePort() override;

    bool open(std::string *errorText = nullptr) override;
    void write(const Bytes &bytes) override;
    Bytes readAvailable() override;
    void clearInput() override;
    std::optional<std::size_t> available() override;
    bool isConnected() const override { return m_connected; }
    std::string name() const override { return m_label.toStdString(); }

    QString device() const { return m_device; }
    // Why the last open failed, as openfailure.h tells reasons apart.
    OpenError lastOpenError() const { return openErrorOf(m_port.error()); }
    static OpenError openErrorOf(QSerialPort::SerialPortError error);

    // Why the port could not open device, in words a user can act on: a missing
    // device, a file that is no serial port, the group to join for permission.
    static QString describeOpenError(const QSerialPort &port, const QString &device);

signals:
    void connectionChanged(bool connected);

private:
    bool openDevice();
    bool takeOverDevice();
    void closeDevice();
    void onError(QSerialPort::SerialPortError error);
    void lineLost();
    void tryReopen();

    QSerialPort m_port;
    int m_fd = -1; // QSerialPort's descriptor, once the program reads it itself
    QString m_device;
    QString m_label;
    QTimer m_reopenTimer;
    bool m_connected = false;
};
