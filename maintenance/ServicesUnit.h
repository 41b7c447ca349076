#pragma once

// Whether the local Firebird server and its guardian run, starting and
// stopping them, their automatic start, and their ports in the services file.
//
// Control goes through one TServiceControl: systemd's unit for the packaged
// server when the unit exists, otherwise the server or guardian program
// started by this program itself with an argument list and a pid file, and
// stopped only by that pid. Nothing is ever stopped by its name.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

namespace maintenance
{

// Service states; 8 stands for a state that cannot be known.
enum : int
{
    ssStopped = 1,
    ssStartPending = 2,
    ssStopPending = 3,
    ssRunning = 4,
    ssContinuePending = 5,
    ssPausePending = 6,
    ssPaused = 7,
    ssNotAvailable = 8,
};

// Start types; 4 also stands for one that cannot be read.
enum : int
{
    stAutomatic = 2,
    stOnDemand = 3,
    stDisabled = 4,
};

inline const QString FirebirdServerServiceName = QStringLiteral("FirebirdServerDefaultInstance");
inline const QString FirebirdGuardianServiceName = QStringLiteral("FirebirdGuardianDefaultInstance");
inline const QString FirebirdServerOldServiceName = QStringLiteral("FirebirdServer");
inline const QString FirebirdGuardianOldServiceName = QStringLiteral("FirebirdGuardian");
// The guardian's program beside the server's.
inline constexpr const char* FirebirdGuardianFileName = "fbguard";

// The service manager. Names are the Firebird service names above; an
// implementation maps them onto what it controls.
class TServiceControl
{
public:
    virtual ~TServiceControl();
    // Whether the service can be controlled here at all.
    virtual bool Installed(const QString& Name) = 0;
    virtual int State(const QString& Name) = 0;
    virtual int StartType(const QString& Name) = 0;
    // False with the reason in Error when the request was refused or failed.
    virtual bool Start(const QString& Name, QString& Error) = 0;
    virtual bool Stop(const QString& Name, QString& Error) = 0;
    virtual bool SetAutoStart(const QString& Name, bool Enabled, QString& Error) = 0;
    // The unit's name, '' when there is none.
    virtual QString UnitName() const = 0;
};

// systemd's unit ("firebird3.0" unless set) through systemctl. A request
// that needs rights we lack fails with systemctl's message; an unknown state
// is 8, never "stopped".
class TSystemdServiceControl : public TServiceControl
{
public:
    explicit TSystemdServiceControl(const QString& Unit = QStringLiteral("firebird3.0"),
                                    const QString& Systemctl = QStringLiteral("systemctl"));
    bool Installed(const QString& Name) override;
    int State(const QString& Name) override;
    int StartType(const QString& Name) override;
    bool Start(const QString& Name, QString& Error) override;
    bool Stop(const QString& Name, QString& Error) override;
    bool SetAutoStart(const QString& Name, bool Enabled, QString& Error) override;
    QString UnitName() const override { return m_unit; }

private:
    bool known(const QString& Name) const;
    int run(const QStringList& Arguments, QString& Output) const;
    QString m_unit;
    QString m_systemctl;
};

// No unit: nothing is installed as a service; the programs are run directly.
class TNoServiceControl : public TServiceControl
{
public:
    bool Installed(const QString&) override { return false; }
    int State(const QString&) override { return ssNotAvailable; }
    int StartType(const QString&) override { return stDisabled; }
    bool Start(const QString&, QString& Error) override;
    bool Stop(const QString&, QString& Error) override;
    bool SetAutoStart(const QString&, bool, QString& Error) override;
    QString UnitName() const override { return QString(); }
};

// The control in effect: systemd's when systemctl knows the unit, else none.
TServiceControl& ServiceControl();
// Tests and tools set their own; null goes back to the detected one.
void SetServiceControl(std::unique_ptr<TServiceControl> Control);

// --- Service helpers --------------------------------------------------------

int GetServiceState(const QString& Name);
// Acts only in the stopped state; polls up to 10 rounds of 2 x 500 ms for
// the running state. 8 when the start request failed (the reason is the
// last error).
int StartServiceAndWait(const QString& Name);
int StopServiceAndWait(const QString& Name);
int GetServiceStartType(const QString& Name);
bool IsFirebirdServiceInstalled();
bool IsFirebirdServiceAutoStart();

// --- The programs ---------------------------------------------------------

// The folder of the pid files of the programs started by us (created 0700).
QString ServerPidFolder();
void SetServerPidFolder(const QString& Folder);
// Pid of the program of a mode (0 server, 1 guardian) that we started and
// that still runs that program; 0 when none.
qint64 StartedServerPid(int Mode);

// A process of this machine runs the program file (compared by the file the
// process executes, or its command when that cannot be read).
bool IsProgramRunning(const QString& ProgramFile);

bool IsFirebirdServerRunning(const QString& ServiceName);
bool IsFirebirdGuardianRunning(const QString& ServiceName);
bool StartFirebirdServer(int Mode, bool AsApplication);
bool StopFirebirdServer(int Mode);
void StartGuardianAndWait(bool AsApplication);
void StartFirebird();
void StopFirebird(int Timeout = 5000);

// The automatic start: enabling the unit.
bool IsFirebirdInAutostart();
void AddFirebirdAutostart();
void RemoveFirebirdAutostart();

// --- Ports ----------------------------------------------------------------

// The port of one services-file line by the old rule: the text after the
// first blank, before a "/", before a further blank; 0 when not a number.
int ServicesLinePort(const QString& Line);
// "firebird_db", else "fb_db"; 0 when none.
int GetFirebirdPort();
int GetGdsDbPort();
// The services file the two read (the system's unless set).
QString ServicesFileForPorts();
void SetServicesFileForPorts(const QString& FileName);

} // namespace maintenance
