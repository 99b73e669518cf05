#pragma once

#include <QObject>
#include <QVariant>

// The window as a screen reader sees it: what Qt's accessibility interface
// tells of real items (name, description, role, states, children), found by
// walking the tree from the window as a reader does, and the change events
// the items send.
//
// In QML: Accessibility (a context property of every screen test).
class AccessibilityProbe : public QObject
{
    Q_OBJECT

public:
    explicit AccessibilityProbe(QObject *parent = nullptr);
    ~AccessibilityProbe() override;

    // Switches accessibility on, as a screen reader does when it starts
    // listening; until then Qt sends no change events at all.
    static void activate();

    // {name, description, role, roleName, focusable, focused, checkable,
    // checked, disabled, expandable, expanded, collapsed, selected,
    // invisible, childCount}; an empty map when `item`
    // has no accessible interface.
    Q_INVOKABLE QVariantMap describe(QObject *item) const;
    // describe() of each accessible child of `item`, in order.
    Q_INVOKABLE QVariantList children(QObject *item) const;
    // Every element below `window`'s accessible interface with this role,
    // found by walking the accessibility tree (not the item tree), as
    // describe() maps in tree order.
    Q_INVOKABLE QVariantList findInWindow(QObject *window, int role) const;

    // Keeps the change events (name, description, value, state, focus,
    // shown, hidden)
    // from now on; each is {type, name, description} of the element at the
    // time of the event. With Qt 6.8 and later also the announcements, as
    // {type: "Announcement", name: the message, politeness: "polite" or
    // "assertive"}.
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE QVariantList eventsOf(QObject *item) const;
};
