#pragma once

#include "byteport.h"

#include <QObject>
#include <QSerialPort>
#include <QTimer>

// The meter's line on a real serial device (or a pseudo-terminal).
//
// When the far end goes away, QSerialPort reports read errors in a tight loop
// while the port stays open. The port is closed at the first such error and the
// line counts as lost; the same device is then tried again about once a second
// until it is back.
class SerialBytePort : public QObject, public BytePort {
    Q_OBJECT
public:
    SerialBytePort(const QString &device, const QString &label, QObject *parent = nullptr);

    bool open(std::string *errorText = nullptr) override;
    void write(const Bytes &bytes) override;
    Bytes readAvailable() override;
    void clearInput() override;
    bool isConnected() const override { return m_connected; }
    std::string name() const override { return m_label.toStdString(); }

    QString device() const { return m_device; }

    // Why the port could not open device, in words a user can act on: a missing
    // device, a file that is no serial port, the group to join for permission.
    static QString describeOpenError(const QSerialPort &port, const QString &device);

signals:
    void connectionChanged(bool connected);

private:
    bool openDevice();
    void onError(QSerialPort::SerialPortError error);
    void tryReopen();

    QSerialPort m_port;
    QString m_device;
    QString m_label;
    QTimer m_reopenTimer;
    bool m_connected = false;
};
