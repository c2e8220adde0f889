#pragma once

#include "HostBridge.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantList>

class LocalStorage;

// How the interface looks on this computer: light or dark (the person's
// choice, or the desktop's when the choice is "system") and the zoom of the
// whole interface. Both are kept in local storage.
class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "system", "light" or "dark"
    Q_PROPERTY(QString choice READ choice WRITE setChoice NOTIFY choiceChanged)
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(int choiceIndex READ choiceIndex NOTIFY choiceChanged)
    Q_PROPERTY(bool desktopDark READ desktopDark NOTIFY desktopDarkChanged)
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY zoomChanged)
    Q_PROPERTY(int zoomPercent READ zoomPercent NOTIFY zoomChanged)
    // The steps as {value, label} ("125 %"), the current one's index (-1
    // between steps) and label.
    Q_PROPERTY(QVariantList zoomChoices READ zoomChoices CONSTANT)
    Q_PROPERTY(int zoomIndex READ zoomIndex NOTIFY zoomChanged)
    Q_PROPERTY(QString zoomLabel READ zoomLabel NOTIFY zoomChanged)
    Q_PROPERTY(bool canZoomIn READ canZoomIn NOTIFY zoomChanged)
    Q_PROPERTY(bool canZoomOut READ canZoomOut NOTIFY zoomChanged)
public:
    static constexpr int MinZoom = 80;
    static constexpr int MaxZoom = 200;
    static QString themeKey() { return QStringLiteral("elvent_theme"); }
    static QString zoomKey() { return QStringLiteral("elvent_zoom"); }

    static Appearance *instance();
    static Appearance *create(QQmlEngine *, QJSEngine *);

    QString choice() const { return m_choice; }
    void setChoice(const QString &choice);
    QVariantList choices() const;
    int choiceIndex() const;
    QVariantList zoomChoices() const;
    int zoomIndex() const { return int(zoomSteps().indexOf(m_zoom)); }
    QString zoomLabel() const { return percentLabel(m_zoom); }
    static QString percentLabel(int percent) { return QString::number(percent) + QStringLiteral("\u00a0%"); }
    bool desktopDark() const { return m_desktopDark; }
    bool dark() const { return m_dark; }
    qreal zoom() const { return m_zoom / 100.0; }
    int zoomPercent() const { return m_zoom; }
    bool canZoomIn() const { return m_zoom < MaxZoom; }
    bool canZoomOut() const { return m_zoom > MinZoom; }

    Q_INVOKABLE void zoomIn() { setZoomPercent(stepZoom(m_zoom, +1)); }
    Q_INVOKABLE void zoomOut() { setZoomPercent(stepZoom(m_zoom, -1)); }
    Q_INVOKABLE void resetZoom() { setZoomPercent(100); }
    Q_INVOKABLE void setZoomPercent(int percent);

    // The zoom one step up (direction > 0) or down from `percent`; a value
    // between steps goes to the next step in that direction; stays within
    // MinZoom and MaxZoom.
    static int stepZoom(int percent, int direction);
    static const QList<int> &zoomSteps();

    // Reads the stored choice and zoom (unknown or damaged values count as
    // "system" and 100 %) and writes later changes there; null forgets it.
    void useStorage(LocalStorage *storage);
    // Follows the desktop's preference through `host` (the last host given;
    // null stops following and counts as no preference).
    void follow(HostBridge *host);
    void setDesktopScheme(HostBridge::ColourScheme scheme);

Q_SIGNALS:
    void choiceChanged();
    void desktopDarkChanged();
    void darkChanged();
    void zoomChanged();

private:
    // Not default-constructible, so that QML takes the one instance through
    // create() rather than making its own.
    struct Only {};
    explicit Appearance(Only) {}
    void update();

    LocalStorage *m_storage = nullptr;
    QString m_choice = QStringLiteral("system");
    bool m_desktopDark = false;
    bool m_dark = false;
    int m_zoom = 100;
    int m_following = 0; // generation of the host followed
};
