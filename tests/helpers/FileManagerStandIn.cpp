// A stand-in for a desktop file manager on the session bus: it owns
// org.freedesktop.FileManager1 and writes one line per call it receives to its
// standard output ("ShowItemProperties <uri> <uri>... |<startup id>"), so that
// tests can see exactly what the program asked for.
//
//   file_manager_standin            answer every call
//   file_manager_standin --fail     answer every call with an error
//
// It prints "ready" once the name is owned.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QObject>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

namespace {

class FileManager final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    explicit FileManager(bool failCalls)
        : failCalls_(failCalls)
    {}

public slots:
    void ShowFolders(const QStringList &uris, const QString &startupId) { record("ShowFolders", uris, startupId); }
    void ShowItems(const QStringList &uris, const QString &startupId) { record("ShowItems", uris, startupId); }
    void ShowItemProperties(const QStringList &uris, const QString &startupId)
    {
        record("ShowItemProperties", uris, startupId);
    }

private:
    void record(const char *method, const QStringList &uris, const QString &startupId)
    {
        QTextStream out(stdout);
        out << method << ' ' << uris.join(QLatin1Char(' ')) << " |" << startupId << '\n';
        out.flush();
        if (failCalls_)
            sendErrorReply(QDBusError::Failed, QStringLiteral("The stand-in refuses every call"));
    }

    bool failCalls_;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const bool failCalls = application.arguments().contains(QStringLiteral("--fail"));

    QDBusConnection bus = QDBusConnection::sessionBus();
    FileManager fileManager(failCalls);
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "file_manager_standin: %s\n", qPrintable(bus.lastError().message()));
        return EXIT_FAILURE;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}

#include "FileManagerStandIn.moc"
