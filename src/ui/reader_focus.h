#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqml.h>

// Tells screen readers that `target` has the focus whenever `active` turns
// true, for an item that readers are to follow while the keyboard stays
// elsewhere: the highlighted item of an open drop-down list, whose keys the
// drop-down itself takes. The item should also say it is focused
// (Accessible.focused), as readers check.
class ReaderFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    using QObject::QObject;

    QObject *target() const { return m_target; }
    void setTarget(QObject *target);
    bool active() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void targetChanged();
    void activeChanged();

private:
    void tell();

    QPointer<QObject> m_target;
    bool m_active = false;
};
