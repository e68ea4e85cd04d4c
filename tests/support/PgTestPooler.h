#pragma once

#include <QMetaType>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PgTestServer;

// Debian's PgBouncer in front of a PgTestServer, as companies put one in front
// of their server: its own Unix socket in a temporary folder, no TCP port, every
// database of the server passed through. In transaction mode the pool holds one
// server connection, so clients share sessions as they would under load. Under root it runs as the
// "postgres" user, as the server does.
class PgTestPooler {
public:
    enum class Mode { Session, Transaction };

    PgTestPooler(const PgTestServer& server, Mode mode);
    ~PgTestPooler();
    PgTestPooler(const PgTestPooler&) = delete;
    PgTestPooler& operator=(const PgTestPooler&) = delete;

    bool isValid() const { return m_running; }
    QString errorText() const { return m_error; }
    // A libpq connection string for the database through the pooler.
    QString connectionString(const QString& database) const;

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
    bool m_running = false;
};

Q_DECLARE_METATYPE(PgTestPooler::Mode)
