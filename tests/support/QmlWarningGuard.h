#pragma once
// Collects the warnings the views print while it lives: QML and JavaScript
// (categories qml*, js*), plain qWarning (category default) and lines that
// name a view file ("qrc:", "file:"). A view's warning at run time is a fault:
//
//     QmlWarningGuard guard;
//     ... load and use views ...
//     QVERIFY2(guard.clean(), qPrintable(guard.report()));
//
// A test that provokes a warning on purpose (a refused request it injected)
// names it with allow(); guards nest, each passing every message on to the
// handler it replaced.
#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>

class QmlWarningGuard {
public:
    QmlWarningGuard()
    {
        QMutexLocker lock(&mutex());
        m_outer = current();
        current() = this;
        m_previous = qInstallMessageHandler(&QmlWarningGuard::handle);
    }
    ~QmlWarningGuard()
    {
        QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        current() = m_outer;
    }
    QmlWarningGuard(const QmlWarningGuard &) = delete;
    QmlWarningGuard &operator=(const QmlWarningGuard &) = delete;

    bool clean() const
    {
        QMutexLocker lock(&mutex());
        return m_warnings.isEmpty();
    }
    QStringList warnings() const
    {
        QMutexLocker lock(&mutex());
        QStringList out = m_warnings;
        out.removeDuplicates();
        return out;
    }
    // The test log cuts long failure messages: the whole list goes to the
    // standard error, the message names the first.
    QString report() const
    {
        const QStringList all = warnings();
        for (const QString &line : all)
            std::fprintf(stderr, "QML warning: %s\n", qPrintable(line));
        return QStringLiteral("%1 QML warning(s), the first: %2").arg(all.size()).arg(all.value(0));
    }
    // Messages matching `pattern` are expected from here on, not faults.
    void allow(const QRegularExpression &pattern)
    {
        QMutexLocker lock(&mutex());
        m_allowed << pattern;
    }
    void clear()
    {
        QMutexLocker lock(&mutex());
        m_warnings.clear();
    }

    static bool isViewWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type != QtWarningMsg && type != QtCriticalMsg)
            return false;
        const QLatin1String category(context.category ? context.category : "");
        return category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js"))
               || category == QLatin1String("default") || message.startsWith(QLatin1String("qrc:"))
               || message.startsWith(QLatin1String("file:"));
    }

private:
    static QRecursiveMutex &mutex()
    {
        static QRecursiveMutex m;
        return m;
    }
    static QmlWarningGuard *&current()
    {
        static QmlWarningGuard *guard = nullptr;
        return guard;
    }
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QtMessageHandler previous = nullptr;
        {
            QMutexLocker lock(&mutex());
            QmlWarningGuard *guard = current();
            if (!guard)
                return;
            if (isViewWarning(type, context, message))
                for (QmlWarningGuard *g = guard; g; g = g->m_outer)
                    if (!g->allows(message))
                        g->m_warnings << message;
            previous = guard->m_previous;
        }
        if (previous)
            previous(type, context, message);
    }

    bool allows(const QString &message) const
    {
        for (const QRegularExpression &pattern : m_allowed)
            if (pattern.match(message).hasMatch())
                return true;
        return false;
    }

    QmlWarningGuard *m_outer = nullptr;
    QList<QRegularExpression> m_allowed;
    QtMessageHandler m_previous = nullptr;
    QStringList m_warnings;
};
