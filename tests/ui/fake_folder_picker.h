#pragma once

#include "folder_picker.h"

// Stands in for the folder dialog: answers with `answer`, or cancels, or
// fails, as the test says. `asked` is emitted while the "dialog" is open.
class FakeFolderPicker final : public FolderPicker
{
    Q_OBJECT
    Q_PROPERTY(QString answer MEMBER m_answer)
    Q_PROPERTY(bool cancels MEMBER m_cancels)
    Q_PROPERTY(QString failure MEMBER m_failure)
    Q_PROPERTY(int timesAsked READ timesAsked)

public:
    explicit FakeFolderPicker(QObject *parent = nullptr);

    std::optional<QString> getFolderPath() override;
    int timesAsked() const { return m_timesAsked; }

Q_SIGNALS:
    void asked();

private:
    QString m_answer;
    bool m_cancels = false;
    QString m_failure;
    int m_timesAsked = 0;
};
