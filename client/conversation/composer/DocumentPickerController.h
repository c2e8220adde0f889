#pragma once

#include <QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QVariantList>

// The document picker's two lists: a search made 300 ms after the last
// keystroke, and browsing of the document spaces. Answers of superseded
// requests are ignored.
class DocumentPickerController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY resultsChanged)
    // [{id, name, path, contentType, size}]
    Q_PROPERTY(QVariantList results READ results NOTIFY resultsChanged)
    Q_PROPERTY(bool browsing READ browsing NOTIFY placeChanged)
    Q_PROPERTY(bool browsed READ browsed NOTIFY placeChanged)
    // [{id, name, kind}]
    Q_PROPERTY(QVariantList breadcrumb READ breadcrumb NOTIFY placeChanged)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY placeChanged)
    Q_PROPERTY(QVariantList files READ files NOTIFY placeChanged)

public:
    static constexpr int SearchDelayMs = 300;

    explicit DocumentPickerController(QObject *parent = nullptr);
    ~DocumentPickerController() override;

    QString tab() const { return m_tab; }
    void setTab(const QString &tab);
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    bool searching() const { return m_searching; }
    QVariantList results() const { return m_results; }
    bool browsing() const { return m_browsing; }
    bool browsed() const { return m_browsed; }
    QVariantList breadcrumb() const { return m_breadcrumb; }
    QVariantList entries() const { return m_entries; }
    QVariantList files() const { return m_files; }

    // Opens an entry or a breadcrumb element; an empty id goes to the top.
    Q_INVOKABLE void openPlace(const QString &id, const QString &kind);
    // Opening anew: search tab, nothing typed, top level.
    Q_INVOKABLE void reset();

Q_SIGNALS:
    void tabChanged();
    void queryChanged();
    void resultsChanged();
    void placeChanged();

private:
    void search();
    void browse();
    QCoro::Task<> searchTask(quint64 generation, QString query);
    QCoro::Task<> browseTask(quint64 generation, QString folderId, QString workspaceId);

    QString m_tab = QStringLiteral("search");
    QString m_query;
    bool m_searching = false;
    QVariantList m_results;
    QString m_placeId;
    QString m_placeKind;
    bool m_browsing = false;
    bool m_browsed = false;
    QVariantList m_breadcrumb;
    QVariantList m_entries;
    QVariantList m_files;
    quint64 m_searchGeneration = 0;
    quint64 m_browseGeneration = 0;
    QTimer m_searchTimer;
};
