#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QQmlEngine>
#include <QUrl>

// What the channel page shows: the tab, the side panel, the details dialog
// and the layer that takes dropped files. Starts afresh for each channel.
class ChannelPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the channel page's controller")
    Q_PROPERTY(Tab tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(Panel panel READ panel WRITE setPanel NOTIFY panelChanged)
    // The message whose thread the Thread panel shows; empty with any other panel.
    Q_PROPERTY(QString threadParentId READ threadParentId NOTIFY panelChanged)
    Q_PROPERTY(bool detailsOpen READ detailsOpen WRITE setDetailsOpen NOTIFY detailsOpenChanged)
    Q_PROPERTY(bool dropLayerShown READ dropLayerShown NOTIFY dropLayerShownChanged)

public:
    enum Tab { Messages, Documents, Projects };
    Q_ENUM(Tab)
    // The side panel's contents; a new panel is one more value here and a
    // view in the page's panel slot.
    enum Panel { NoPanel, Members, Pins, Thread };
    Q_ENUM(Panel)

    explicit ChannelPageState(QObject *parent = nullptr);

    Tab tab() const { return m_tab; }
    void setTab(Tab tab);
    Panel panel() const { return m_panel; }
    void setPanel(Panel panel);
    bool detailsOpen() const { return m_detailsOpen; }
    void setDetailsOpen(bool open);
    bool dropLayerShown() const { return m_dragDepth > 0; }

    // Header: the members or pins button; pressing the open one closes it.
    Q_INVOKABLE void togglePanel(ChannelPageState::Panel panel);
    // A message's thread in the panel; closing leaves the panel empty.
    Q_INVOKABLE void openThread(const QString &parentId);
    Q_INVOKABLE void closeThread();
    QString threadParentId() const { return m_panel == Thread ? m_threadParentId : QString(); }

    // Files dragged over the Messages tab: a counter of enters and leaves
    // (never below 0) shows the drop layer; a drop hands the files on.
    Q_INVOKABLE void dragEntered(bool carriesFiles);
    Q_INVOKABLE void dragLeft();
    Q_INVOKABLE void filesDropped(const QList<QUrl> &urls);

    // Another channel opens: the Messages tab, no panel, no dialog.
    void reset();

Q_SIGNALS:
    void tabChanged();
    void panelChanged();
    void detailsOpenChanged();
    void dropLayerShownChanged();
    // For the composer's add-files operation.
    void filesForComposer(const QList<QUrl> &urls);

private:
    Tab m_tab = Messages;
    Panel m_panel = NoPanel;
    QString m_threadParentId;
    bool m_detailsOpen = false;
    int m_dragDepth = 0;
};
