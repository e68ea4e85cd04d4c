#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// One running program per data folder, so two windows never hold the same database
// file. The first start listens on a local socket named after the data folder; a
// later start finds it, asks it to come to the front, and ends.
// The socket lives where only the user can reach it, and only a program of the
// same user is trusted on either end: another user's socket never stops a start.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);

    // True when a running program of this user for the same data folder took the
    // request to come to the front; this start should then end.
    bool handOver();
    // Starts answering later starts. False when the name cannot be taken, or when
    // there is no folder only this user can write (the program then runs unguarded).
    bool listen();

    const QString& key() const { return m_key; }
    // The socket name for a data folder: the same folder, however written, gives the same name.
    static QString keyFor(const QString& dataFolder);
    // The folder that holds the socket: the user's runtime folder, or a 0700
    // folder of ours in the temporary folder; empty when neither is the user's
    // alone (owned by another user, open to others, a link).
    static QString socketFolder();
    // The socket's full path; empty without a socket folder.
    QString socketPath() const;

Q_SIGNALS:
    // A later start asked this program to come to the front.
    void activationRequested();

private:
    void onNewConnection();

    QString m_key;
    QLocalServer* m_server = nullptr;
};
