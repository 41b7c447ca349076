#pragma once

// The maker's installed programs and their configuration. For now: one
// Firebird connection as the configuration record and the job record carry it.

#include <QString>

#include <cstdint>

namespace maintenance
{

// One Firebird connection. Every text has a length limit of the stored record;
// longer values are cut when set.
class TFBConnectionSettings
{
public:
    static constexpr int ServerNameLimit = 250;
    static constexpr int DatabasePathLimit = 250;
    static constexpr int UserNameLimit = 32;
    static constexpr int PasswordLimit = 8;
    static constexpr int PortNameLimit = 24;

    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString& value) { m_serverName = value.left(ServerNameLimit); }
    QString DatabasePath() const { return m_databasePath; }
    void SetDatabasePath(const QString& value) { m_databasePath = value.left(DatabasePathLimit); }
    QString UserName() const { return m_userName; }
    void SetUserName(const QString& value) { m_userName = value.left(UserNameLimit); }
    QString Password() const { return m_password; }
    void SetPassword(const QString& value) { m_password = value.left(PasswordLimit); }
    QString PortName() const { return m_portName; }
    void SetPortName(const QString& value) { m_portName = value.left(PortNameLimit); }
    // 1 TCP, 0 local.
    std::uint8_t Protocol() const { return m_protocol; }
    void SetProtocol(std::uint8_t value) { m_protocol = value; }

private:
    QString m_serverName;
    QString m_databasePath;
    QString m_userName;
    QString m_password;
    QString m_portName;
    std::uint8_t m_protocol = 0;
};

} // namespace maintenance
